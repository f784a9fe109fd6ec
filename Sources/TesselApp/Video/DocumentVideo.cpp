/*
 * Keeps the document by reference, so the document must outlive this object.
 */
#include "TesselApp/Video/DocumentVideo.h"

DocumentVideo::DocumentVideo(TesselDocument &document)
    : m_document(document)
{ }

DocumentVideo::~DocumentVideo() = default;
