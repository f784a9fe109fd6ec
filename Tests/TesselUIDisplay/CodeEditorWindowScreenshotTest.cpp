// The code editor window with a coloured Csound orchestra and its ruler, photographed on the
// display and compared with the reviewed golden image.
#include "Code/CodeEditorWindow.h"
#include "Style/TesselDarkPalette.h"

#include "ScreenshotComparison.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

const char *const orchestra = R"(sr = 48000
ksmps = 32
nchnls = 2
0dbfs = 1

giTable ftgen 0, 0, 8192, 10, 1, 0.5, 0.25

instr 1 ; a plucked tone
  iAmp = ampdbfs(p4)
  kEnv linseg 0, 0.01, 1, p3 - 0.02, 1, 0.01, 0
  aTone oscili:a iAmp * kEnv, p5, giTable
  /* both channels,
     slightly apart */
  outs aTone, aTone * 0.9
endin

instr Reverb
  gaSend init 0
  aL, aR reverbsc gaSend, gaSend, 0.85, 12000
  outs aL, aR
  clear gaSend
endin
)";

TEST(CodeEditorWindowScreenshot, MatchesTheReviewedScreenshot)
{
    if (!ScreenshotComparison::available())
        GTEST_SKIP() << ScreenshotComparison::skipReason();
    // A steady caret: a blink would differ from one shot to the next.
    QApplication::setCursorFlashTime(0);

    CodeEditorWindow window;
    // The application's own palette: the colours are made for the dark look.
    window.setPalette(TesselDarkPalette());
    window.show(QStringLiteral("instruments.orc"), QString::fromUtf8(orchestra), false, std::nullopt, std::nullopt,
        [](const QString &) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.sheet()->editor()->moveCursor(QTextCursor::Start);
    QTest::qWait(300);
    ScreenshotComparison::expectMatchesGolden(window.geometry(), QStringLiteral("code-editor-window"));
    window.hide();
}

} // namespace
