// The test-only command-line driver of the built-in functions; never installed.
#include "TesselFnDriver.h"

#include <QtCore/QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return TesselFnRun(arguments, out, err);
}
