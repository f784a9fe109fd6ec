// The test-only command-line driver of the notation exporter; never installed.
#include "NotationDriver.h"

#include <QtCore/QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return TesselNotateRun(arguments, out, err);
}
