#pragma once

#include "TesselApp/Document/AuxiliaryPanelKind.h"

#include <Values/LogTab.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class LogWindowView;
class TesselAudioHost;
class TesselDocument;

/// The small panel at the foot of the pool or inspector column: nothing, the level meters of the
/// output (the document's meter strip over the audio host), the video preview or the document's
/// logs. Its content is made once per kind change.
class AuxiliaryPanelView : public QWidget
{
    Q_OBJECT

public:
    /// Makes the live video preview; a bare, empty widget until one is installed.
    using VideoPreviewFactory = std::function<QWidget *(TesselDocument &, TesselAudioHost *)>;
    static VideoPreviewFactory &videoPreviewFactory();

    /// `onMinimumWidthChange` gets what the log view needs, and 0 when it leaves.
    AuxiliaryPanelView(TesselDocument &document, TesselAudioHost *host,
        std::function<void(double)> onMinimumWidthChange, QWidget *parent = nullptr);
    ~AuxiliaryPanelView() override;

    void setKind(AuxiliaryPanelKind kind);
    AuxiliaryPanelKind kind() const { return m_kind; }
    /// The content of the kind (null for none).
    QWidget *content() const { return m_content; }
    LogWindowView *logView() const;

    void detachDocument();

private:
    void rebuild();
    void refreshLogs();

    QPointer<TesselDocument> m_document;
    TesselAudioHost *m_host;
    std::function<void(double)> m_onMinimumWidthChange;
    AuxiliaryPanelKind m_kind = AuxiliaryPanelKind::none;
    LogTab m_logTab = LogTab::Player;
    QPointer<QWidget> m_content;
    QObject *m_logFollower = nullptr;
};
