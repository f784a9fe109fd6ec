/*
 * Keeps only a reference to the document, which must outlive the canvas.
 */
#include "TesselApp/Canvas/TesselCanvas.h"

TesselCanvas::TesselCanvas(TesselDocument &document)
    : QObject(nullptr)
    , m_document(document)
{ }

TesselCanvas::~TesselCanvas() = default;
