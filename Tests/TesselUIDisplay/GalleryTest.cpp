// One window with every piece of the kit, photographed on the display and compared with the
// reviewed golden image.
#include "Controls/TesselButton.h"
#include "Controls/TesselGreyToggle.h"
#include "Controls/TesselSmallMenu.h"
#include "Layout/TesselFlowLayout.h"
#include "Menus/NativeMenuPicker.h"
#include "Text/TesselFont.h"
#include "Text/WholeLetterText.h"
#include "Texture/TesselNoiseTexture.h"

#include "ScreenshotComparison.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

// The size serves both the window and the cropped screenshot. Changing it, or any position below,
// calls for a new golden image.
constexpr int galleryWidth = 900;
constexpr int galleryHeight = 720;

// The font is set before adjustSize(), which measures the text with it; the other way round the
// label could be cut off. The parent owns the label.
QLabel *label(QWidget *parent, const QString &text, const QFont &font, QPoint at)
{
    auto *result = new QLabel(text, parent);
    result->setFont(font);
    result->move(at);
    result->adjustSize();
    return result;
}

// A separator follows every second word, so the seven buttons get three of them: after Copy, Fold
// and Mute. The row does not end in one, because Solo has index 6.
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
    // The layout works in the host's own coordinates, so it starts at (0, 0) and not at the area's
    // position in the gallery.
    flow->setGeometry(QRect(QPoint(0, 0), area.size()));
}

TEST(KitGallery, MatchesTheReviewedScreenshot)
{
    if (!ScreenshotComparison::available())
        GTEST_SKIP() << ScreenshotComparison::skipReason();

    // Without a frame, the window's contents start exactly at the screen's origin, where the
    // screenshot is cropped.
    QWidget gallery(nullptr, Qt::FramelessWindowHint);
    gallery.setGeometry(0, 0, galleryWidth, galleryHeight);
    // Fixed colours keep the picture independent of the palette the desktop would supply.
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
    // The column picks the state: 0 is plain, 1 is held down, 2 is disabled. The disabled button
    // of the third style therefore sits at 360 + 2 * 90 = 540 and 10 + 2 * 32 = 74.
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
    // Left unchecked, so that the picture shows a toggle in each state as well as in each size.
    auto *mini = new TesselGreyToggle(QStringLiteral("Snap"), TesselGreyToggle::Size::mini, &gallery);
    mini->move(650, 40);
    mini->resize(mini->sizeHint());

    // Flow layouts wrapped at two widths.
    buildFlow(&gallery, QRect(10, 120, 200, 90));
    // The same words as in the host before, but 420 wide where that one has 200, so the rows break
    // at other places.
    buildFlow(&gallery, QRect(230, 120, 420, 60));

    // Whole-letter labels at three widths.
    const int widths[] = {120, 60, 25};
    // The tops are 230, 250 and 270; with a height of 18 the labels stay 2 pixels apart. Only the
    // width changes, so differences between them come from fitting the text.
    for (int i = 0; i < 3; ++i) {
        auto *text = new WholeLetterText(QStringLiteral("Instruments"), std::nullopt, &gallery);
        text->setFont(tesselFont(TesselFontRole::label));
        text->setGeometry(10, 230 + i * 20, widths[i], 18);
    }

    // A native picker with a rich title.
    auto *picker = new NativeMenuPicker(&gallery);
    // The last argument names the chosen entry by its id, here the one with the rich title.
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
    // The palette is copied, changed and set again, as altering the copy alone would not reach the
    // panel.
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, QColor(120, 120, 128));
    panel->setPalette(panelPalette);
    tesselNoiseTexture(panel);

    // An open compact menu of 25 rows that scrolls.
    auto *menu = new TesselSmallMenu(&gallery);
    QList<TesselSmallMenuOption> options;
    // Ids count from 0 and labels from 1, so the selected id 3 is the row reading Option 4.
    for (int i = 0; i < 24; ++i)
        options.append({QString::number(i), QStringLiteral("Option %1").arg(i + 1)});
    menu->setInputs(
        options, QStringLiteral("3"), QStringLiteral("Choose"), QStringLiteral("None"), TesselSmallMenuSize::compact);
    menu->move(300, 200);
    menu->resize(menu->sizeHint());

    // The gallery must be on the display before the menu opens its list. The list is checked for
    // null before it is waited for, since the wait dereferences it.
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    menu->open();
    ASSERT_NE(menu->list(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->list()));
    // The scroll bar has a range only when the rows are taller than the list; otherwise the
    // picture would not show scrolling.
    ASSERT_GT(menu->scrollArea()->verticalScrollBar()->maximum(), 0) << "the list scrolls";
    // Exposure only means the windows are on the display; the pause gives painting time to settle
    // before the shot.
    QTest::qWait(300);

    // The root window, cropped to the gallery: the open list is a window of its own.
    ScreenshotComparison::expectMatchesGolden(QRect(0, 0, galleryWidth, galleryHeight), QStringLiteral("kit-gallery"));
    // Reached even when the comparison fails, because a failed assertion inside that helper only
    // leaves the helper.
    menu->list()->close();
}

} // namespace
