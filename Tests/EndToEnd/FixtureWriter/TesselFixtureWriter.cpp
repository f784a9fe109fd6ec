// Writes the end-to-end scenarios' documents: TesselFixtureWriter KIND PATH, KIND one of "colours",
// "players", "solo", "walk", "menus" and "csound".
#include "FixtureDocuments.h"

#include <QtCore/QCoreApplication>

#include <clocale>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || !FixtureDocuments::kinds().contains(arguments[1])) {
        std::fprintf(stderr, "usage: TesselFixtureWriter colours|players|solo|walk|menus|csound PATH\n");
        return 2;
    }
    if (!FixtureDocuments::write(arguments[1], arguments[2])) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
