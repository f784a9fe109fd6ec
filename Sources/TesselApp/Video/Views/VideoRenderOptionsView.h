#pragma once

#include "TesselApp/Playback/Views/OptionsSheet.h"

#include <TesselPlayback/VideoRenderer.h>

#include <QtCore/QPointer>
#include <QtGui/QColor>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TesselDocument;
class TesselPreferences;
class TesselSmallMenu;

/// The "Render Video to File" sheet: size, frame rate, codec, background and sound of a movie
/// render, then a save panel. It starts from the render preferences with sound off each time it
/// is shown and never writes back to them.
class VideoRenderOptionsView : public OptionsSheet
{
    Q_OBJECT

public:
    VideoRenderOptionsView(TesselDocument &document, TesselPreferences *preferences, QWidget *parent = nullptr);

    const VideoRenderOptions &options() const { return m_options; }
    void chooseFormat(const std::optional<QString> &id);
    /// The colour well's write: red, green and blue in sRGB; opacity is dropped.
    void setBackgroundColour(const QColor &colour);
    QColor backgroundColour() const;

    QLineEdit *widthField() const { return m_width; }
    QLineEdit *heightField() const { return m_height; }
    QLineEdit *frameRateField() const { return m_frameRate; }
    TesselSmallMenu *formatMenu() const { return m_format; }
    QPushButton *backgroundWell() const { return m_well; }
    QCheckBox *audioSwitch() const { return m_audio; }

private:
    void chooseDestinationAndRender();
    void refresh();

    QPointer<TesselDocument> m_document;
    VideoRenderOptions m_options;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_height = nullptr;
    QLineEdit *m_frameRate = nullptr;
    TesselSmallMenu *m_format = nullptr;
    QPushButton *m_well = nullptr;
    QCheckBox *m_audio = nullptr;
};
