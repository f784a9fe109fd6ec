#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class NotationPreview;
class TesselDocument;

/// Keeps a window's notation preview and the document's stored preview settings in step: shown,
/// width, detached and auto-update go into the document as they change; on show the preview takes
/// the stored auto-update, and a preview saved shown and detached opens its window a turn later.
class NotationPreviewStateSync : public QObject
{
    Q_OBJECT

public:
    NotationPreviewStateSync(TesselDocument &document, NotationPreview &preview, QObject *parent = nullptr);

    void windowShown();
    void shownChanged(bool shown);
    void widthChanged(double width);

private:
    QPointer<TesselDocument> m_document;
    NotationPreview &m_preview;
};
