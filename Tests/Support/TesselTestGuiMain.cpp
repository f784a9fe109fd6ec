// Test main for suites with widgets. Offscreen by default; a suite that needs a real display gets
// the Xvfb display the test fixture started.
#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TesselTest::prepareTestEnvironment();
    QFile display(TesselTest::servicesDirectory() + QStringLiteral("/xvfb.display"));
    if (qEnvironmentVariableIsSet("TESSEL_TEST_NEEDS_DISPLAY") && display.open(QIODevice::ReadOnly)) {
        qputenv("DISPLAY", display.readAll().trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
