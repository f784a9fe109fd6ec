#include "TesselApp/Document/DocumentNotices.h"

DocumentNotices::DocumentNotices(TesselDocument &document)
    : m_document(document)
{ }

DocumentNotices::~DocumentNotices() = default;
