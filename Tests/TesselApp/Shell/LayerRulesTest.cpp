/*
 * Runs the build's CheckLayer.cmake script on one-line sources and checks that it accepts or
 * refuses each include. A case supplies the layer, the rule pattern, the include line and the
 * expected verdict. The test body writes these to a temporary folder, hands them to CMake in
 * script mode and reads the verdict from the exit code and the error text.
 */
#include "TesselTestSupport.h"

#include <gtest/gtest.h>

// The include check that guards each layer, run on small files the way the build runs it.
namespace {

struct LayerCase
{
    // Passed to the script as TARGET and also the start of the generated test name, so it has to
    // be made of characters GoogleTest allows there.
    const char *layer;
    const char *rule;
    const char *includeLine;
    bool accepted;
};

// The same patterns as the build's layer rules.
const char *const guiRule
    = "#[ \t]*include[ \t]*[<\"]Qt(Gui|Widgets|Svg|SvgWidgets|Qml|Quick|OpenGL|PrintSupport|Multimedia)[/>\"]";
// The closing bracket class ends the module name, so "<QtWidgets>" and "<QtWidgets/QWidget>" match
// while a longer name that starts with QtWidgets does not.
const char *const widgetsRule = "#[ \t]*include[ \t]*[<\"]Qt(Widgets|SvgWidgets|PrintSupport)[/>\"]";
// Any path may come before the module name, so "../../TesselApp/Document/X.h" matches;
// "Style/TesselProxyStyle.h" does not, as TesselProxyStyle is not in the list.
const char *const engineAndAppRule
    = "#[ \t]*include[ \t]*[<\"][^>\"]*(TesselEngine|TesselCore|TesselPluginAPI|TesselAudioIO|TesselVideoIO|"
      "TesselVideoCache|TesselApp|TesselPlayback|TesselCsound|TesselScripting|TesselPlugins|TesselMIDIIO|"
      "TesselMusicXMLIO|TesselNotation)[/.]";

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case in place of
// the raw bytes.
void PrintTo(const LayerCase &c, std::ostream *os)
{
    *os << c.layer << ": " << c.includeLine;
}

class LayerRules : public ::testing::TestWithParam<LayerCase>
{ };

TEST_P(LayerRules, CheckScriptJudgesIncludes)
{
    const LayerCase c = GetParam();
    TesselTest::TemporaryFolder dir;
    const QString source = dir.write(QStringLiteral("Source.cpp"), QByteArray(c.includeLine) + "\n\nint f();\n");
    const QString files = dir.write(QStringLiteral("files"), source.toUtf8() + "\n");
    const QString rules = dir.write(QStringLiteral("rules"), QByteArray(c.rule) + "\n");
    const auto result = TesselTest::runProgram(QStringLiteral(TESSEL_CMAKE_COMMAND),
        {QStringLiteral("-DTARGET=%1").arg(QLatin1String(c.layer)), QStringLiteral("-DFILES=") + files,
            QStringLiteral("-DRULES=") + rules, QStringLiteral("-P"),
            QStringLiteral(TESSEL_SOURCE_DIR "/cmake/CheckLayer.cmake")});
    // Keeps a CMake that could not be run from passing as a refusal.
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode == 0, c.accepted) << c.includeLine << "\n" << result.describe();
    // A script that fails for another reason also exits non-zero, so a refusal must show its
    // message too.
    if (!c.accepted) {
        EXPECT_TRUE(result.standardError.contains("breaks its layer's include rules")) << result.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Includes, LayerRules,
    ::testing::Values(LayerCase{"TesselAppModel", widgetsRule, "#include <QtWidgets/QWidget>", false},
        LayerCase{"TesselAppModel", widgetsRule, "#include <QtWidgets>", false},
        LayerCase{"TesselAppModel", widgetsRule, "#  include \"QtSvgWidgets/QSvgWidget\"", false},
        LayerCase{"TesselAppModel", widgetsRule, "#include <QtGui/QColor>", true},
        LayerCase{"TesselCore", guiRule, "#include <QtGui/QImage>", false},
        LayerCase{"TesselCore", guiRule, "#include <QtCore/QString>", true},
        LayerCase{"TesselUIKit", engineAndAppRule, "#include <TesselCore/TCValue.h>", false},
        LayerCase{"TesselUIKit", engineAndAppRule, "#include \"../../TesselApp/Document/X.h\"", false},
        LayerCase{"TesselUIKit", engineAndAppRule, "#include \"Style/TesselProxyStyle.h\"", true}),
    [](const ::testing::TestParamInfo<LayerCase> &info) {
        // The index keeps names unique: the first case becomes TesselAppModelRefuses0, the fourth
        // TesselAppModelAccepts3.
        return std::string(info.param.layer) + (info.param.accepted ? "Accepts" : "Refuses")
            + std::to_string(info.index);
    });

} // namespace
