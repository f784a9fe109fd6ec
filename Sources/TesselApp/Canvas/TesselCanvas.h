#pragma once

#include <QtCore/QObject>

class TesselDocument;

/// What the event canvas of a layer asks of the document: its cards, display queries, content
/// snapshots, gestures and event edits. Headless; the canvas views only read and call it.
class TesselCanvas : public QObject
{
    Q_OBJECT

public:
    explicit TesselCanvas(TesselDocument &document);
    ~TesselCanvas() override;

    TesselDocument &document() const { return m_document; }

private:
    TesselDocument &m_document;
};
