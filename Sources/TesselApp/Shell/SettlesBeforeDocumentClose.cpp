/*
 * Takes a settler off the shared registry as it is destroyed.
 */
#include "TesselApp/Shell/SettlesBeforeDocumentClose.h"

#include "TesselApp/Shell/DocumentWindowRegistry.h"

SettlesBeforeDocumentClose::~SettlesBeforeDocumentClose()
{
    DocumentWindowRegistry::shared().forgetSettler(this);
}
