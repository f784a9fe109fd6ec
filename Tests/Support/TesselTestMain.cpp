// Test main for headless suites: a QCoreApplication, so that event loops, timers and queued calls work.
#include "TesselTestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TesselTest::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
