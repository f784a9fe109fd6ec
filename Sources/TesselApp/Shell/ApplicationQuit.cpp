#include "ApplicationQuit.h"

#include "TesselApp/Shell/OneDocument.h"

#include <QtCore/QCoreApplication>

void ApplicationQuit::request()
{
    OneDocument *oneDocument = OneDocument::shared();
    if (oneDocument == nullptr) {
        QCoreApplication::quit();
        return;
    }
    oneDocument->closeOpenDocument(nullptr, [](bool closed) {
        if (closed)
            QCoreApplication::quit();
    });
}
