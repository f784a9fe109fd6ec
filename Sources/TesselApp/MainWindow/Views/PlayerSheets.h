#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QDialog;
class QWidget;
class TesselDocument;

/// Presents the document's Output Setup, Bounce to Disk and Render Video to File sheets over its window while
/// the document's flags for them are raised, and lowers each flag when its sheet closes.
class PlayerSheets : public QObject
{
    Q_OBJECT

public:
    PlayerSheets(QWidget &window, TesselDocument &document);

    QDialog *bounceSheet() const { return m_bounce; }
    QDialog *videoRenderSheet() const { return m_videoRender; }
    QDialog *outputSetupSheet() const { return m_outputSetup; }

private:
    void present();

    QPointer<QWidget> m_window;
    QPointer<TesselDocument> m_document;
    QPointer<QDialog> m_bounce;
    QPointer<QDialog> m_videoRender;
    QPointer<QDialog> m_outputSetup;
};
