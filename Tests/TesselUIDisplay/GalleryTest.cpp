// One window with every piece of the kit, photographed on the display and compared with the
// reviewed golden image (set TESSEL_UPDATE_GOLDEN=1 to write a new one for review).
#include "Controls/TesselButton.h"
#include "Controls/TesselGreyToggle.h"
#include "Controls/TesselSmallMenu.h"
#include "Layout/TesselFlowLayout.h"
#include "Menus/NativeMenuPicker.h"
#include "Text/TesselFont.h"
#include "Text/WholeLetterText.h"
#include "Texture/TesselNoiseTexture.h"

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

constexpr int galleryWidth = 900;
constexpr int galleryHeight = 720;

QLabel *label(QWidget *parent, const QString &text, const QFont &font, QPoint at)
{
    auto *result = new QLabel(text, parent);
    result->setFont(font);
    result->move(at);
    result->adjustSize();
    return result;
}

void buildFlow(QWidget *parent, QRect area)
{
    auto *host = new QWidget(parent);
    host->setGeometry(area);
    auto *flow = new TesselFlowLayout(6, 4, host);
    const QStringList words{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
        QStringLiteral("Fold"), QStringLiteral("Unfold"), QStringLiteral("Mute"), QStringLiteral("Solo")};
    for (int i = 0; i < words.size(); ++i) {
        flow->addWidget(new TesselButton(TesselButton::Style::small, words[i]));
        if (i % 2 == 1)
            flow->addSeparator();
    }
    flow->setGeometry(QRect(QPoint(0, 0), area.size()));
}

TEST(KitGallery, MatchesTheReviewedScreenshot)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !TesselTest::hasProgram(QStringLiteral("import"))
        || !TesselTest::hasProgram(QStringLiteral("compare")))
        GTEST_SKIP() << "needs the Xvfb display of the test fixture, import and compare";

    QWidget gallery(nullptr, Qt::FramelessWindowHint);
    gallery.setGeometry(0, 0, galleryWidth, galleryHeight);
    QPalette palette = gallery.palette();
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    gallery.setPalette(palette);
    gallery.setAutoFillBackground(true);

    // The font roles at three adjustments.
    const QList<std::pair<TesselFontRole, QString>> roles{{TesselFontRole::title, QStringLiteral("Title")},
        {TesselFontRole::label, QStringLiteral("Label")}, {TesselFontRole::value, QStringLiteral("Value 0.125")},
        {TesselFontRole::detail, QStringLiteral("Detail")}};
    const int adjustments[] = {0, 3, -4};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < roles.size(); ++row)
            label(&gallery, roles[row].second, tesselFont(roles[row].first, adjustments[column]),
                QPoint(10 + column * 110, 10 + row * 22));

    // The three button styles, enabled, pressed and disabled, and grey toggles.
    const TesselButton::Style styles[]
        = {TesselButton::Style::small, TesselButton::Style::smallIcon, TesselButton::Style::action};
    for (int row = 0; row < 3; ++row)
        for (int state = 0; state < 3; ++state) {
            auto *button = new TesselButton(styles[row], QStringLiteral("Render"), &gallery);
            button->move(360 + state * 90, 10 + row * 32);
            button->resize(button->sizeHint());
            button->setDown(state == 1);
            button->setEnabled(state != 2);
        }
    auto *toggle = new TesselGreyToggle(QStringLiteral("Loop"), TesselGreyToggle::Size::regular, &gallery);
    toggle->setChecked(true);
    toggle->move(650, 10);
    toggle->resize(toggle->sizeHint());
    auto *mini = new TesselGreyToggle(QStringLiteral("Snap"), TesselGreyToggle::Size::mini, &gallery);
    mini->move(650, 40);
    mini->resize(mini->sizeHint());

    // Flow layouts wrapped at two widths.
    buildFlow(&gallery, QRect(10, 120, 200, 90));
    buildFlow(&gallery, QRect(230, 120, 420, 60));

    // Whole-letter labels at three widths.
    const int widths[] = {120, 60, 25};
    for (int i = 0; i < 3; ++i) {
        auto *text = new WholeLetterText(QStringLiteral("Instruments"), std::nullopt, &gallery);
        text->setFont(tesselFont(TesselFontRole::label));
        text->setGeometry(10, 230 + i * 20, widths[i], 18);
    }

    // A native picker with a rich title.
    auto *picker = new NativeMenuPicker(&gallery);
    picker->setInputs(
        {NativeMenuEntry::item(
             QStringLiteral("a"), QStringLiteral("Csound"), QStringLiteral("<b>Csound</b> <i>instrument</i>")),
            NativeMenuEntry::separator(), NativeMenuEntry::item(QStringLiteral("b"), QStringLiteral("MIDI"))},
        QStringLiteral("a"));
    picker->move(10, 300);
    picker->resize(picker->sizeHint());

    // A textured panel.
    auto *panel = new QWidget(&gallery);
    panel->setGeometry(660, 120, 230, 200);
    panel->setAutoFillBackground(true);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, QColor(120, 120, 128));
    panel->setPalette(panelPalette);
    tesselNoiseTexture(panel);

    // An open compact menu of 25 rows that scrolls.
    auto *menu = new TesselSmallMenu(&gallery);
    QList<TesselSmallMenuOption> options;
    for (int i = 0; i < 24; ++i)
        options.append({QString::number(i), QStringLiteral("Option %1").arg(i + 1)});
    menu->setInputs(
        options, QStringLiteral("3"), QStringLiteral("Choose"), QStringLiteral("None"), TesselSmallMenuSize::compact);
    menu->move(300, 200);
    menu->resize(menu->sizeHint());

    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    menu->open();
    ASSERT_NE(menu->list(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->list()));
    ASSERT_GT(menu->scrollArea()->verticalScrollBar()->maximum(), 0) << "the list scrolls";
    QTest::qWait(300);

    const QString artifacts
        = QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    QDir().mkpath(artifacts);
    const QString shot = artifacts + QStringLiteral("/kit-gallery.png");
    QFile::remove(shot);
    // The root window, cropped to the gallery: the open list is a window of its own.
    const TesselTest::ProgramResult import = TesselTest::runProgram(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
            QStringLiteral("%1x%2+0+0").arg(galleryWidth).arg(galleryHeight), QStringLiteral("+repage"), shot});
    ASSERT_TRUE(import.succeeded()) << import.describe();
    menu->list()->close();

    const QString golden = TesselTest::fixturePath(QStringLiteral("TesselUI/kit-gallery.png"));
    if (qEnvironmentVariableIsSet("TESSEL_UPDATE_GOLDEN")) {
        QFile::remove(golden);
        ASSERT_TRUE(QFile::copy(shot, golden));
    }
    ASSERT_TRUE(QFile::exists(golden)) << "no golden image at " << golden.toStdString();
    const TesselTest::ProgramResult compared = TesselTest::runProgram(QStringLiteral("compare"),
        {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"), QStringLiteral("2%"), shot, golden,
            artifacts + QStringLiteral("/kit-gallery-difference.png")});
    // compare prints the count of differing pixels on standard error; exit 1 only means "differs".
    bool read = false;
    const double differing = QString::fromUtf8(compared.standardError).trimmed().split(u' ').first().toDouble(&read);
    ASSERT_TRUE(read && compared.exitCode <= 1) << compared.describe();
    EXPECT_LE(differing, 0.005 * galleryWidth * galleryHeight) << "pixels differing from the golden image";
}

} // namespace
