#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class LilyPondPDFView;
class LilyPondPreviewEngine;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class TesselDocument;
class TesselButton;
class TesselGreyToggle;
class TesselPreferences;
class TesselSymbolButton;

/// The notation preview over a window's engine: a header (title, spinner, detach or return), the
/// score or a placeholder, the red status strip under a score, and a footer (recompute, "Auto",
/// MusicXML, PDF and LilyPond exports). It follows the active layer's sequence: when it shows and
/// whenever another sequence comes into the layer it asks for a debounced regeneration; with Auto
/// on, Ctrl+S anywhere in the application recomputes at once.
class LilyPondPreviewPane : public QWidget
{
    Q_OBJECT

public:
    /// The centre's four cases, in the order they are tried.
    enum class Centre { notFound, score, noPreview, making };

    LilyPondPreviewPane(TesselDocument &document, LilyPondPreviewEngine &engine, std::function<void()> detach,
        std::function<void()> reattach, QWidget *parent = nullptr);
    ~LilyPondPreviewPane() override;

    Centre centre() const;
    LilyPondPDFView *pdfView() const { return m_pdf; }
    TesselObjectPtr sequence() const { return m_sequence; }
    /// The base of the proposed export names: the sequence's name, when it has one.
    QString suggestedName() const;
    /// "score.pdf" or "<name>.pdf", and so on.
    QString proposedName(const QString &extension) const;
    /// Searches for lilypond again on a worker; `checkedAgain` follows.
    void checkAgain();

signals:
    void checkedAgain();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSequence(bool force);
    void refreshView();
    void recompute();
    void exportTo(const QString &extension);
    const TesselPreferences *preferences() const;

    QPointer<TesselDocument> m_document;
    LilyPondPreviewEngine &m_engine;
    TesselObjectPtr m_sequence;
    QString m_sequenceID;
    NextTurn m_treeChanged{this, [this] { readSequence(false); }};
    bool m_lilyPondFound = false;
    bool m_foundDecided = false;
    bool m_monitoring = false;
    QProgressBar *m_spinner = nullptr;
    QStackedWidget *m_centre = nullptr;
    LilyPondPDFView *m_pdf = nullptr;
    QLabel *m_noPreviewText = nullptr;
    QWidget *m_statusStrip = nullptr;
    QLabel *m_status = nullptr;
    TesselButton *m_refresh = nullptr;
    TesselGreyToggle *m_auto = nullptr;
    TesselButton *m_musicXML = nullptr;
    TesselButton *m_exportPDF = nullptr;
    TesselButton *m_exportLy = nullptr;
};
