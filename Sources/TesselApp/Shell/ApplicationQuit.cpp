/*
 * Settles the windows, then quits at once or from the document's close callback.
 */
#include "TesselApp/Shell/ApplicationQuit.h"

#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/OneDocument.h"

#include <QtCore/QCoreApplication>

bool ApplicationQuit::request()
{
    if (!DocumentWindowRegistry::shared().settleAll())
        return false;
    OneDocument *oneDocument = OneDocument::shared();
    if (oneDocument == nullptr) {
        QCoreApplication::quit();
        return true;
    }
    oneDocument->closeOpenDocument(nullptr, [](bool closed) {
        if (closed)
            QCoreApplication::quit();
    });
    // True means that closing was asked for; a callback with false still keeps the application
    // running.
    return true;
}
