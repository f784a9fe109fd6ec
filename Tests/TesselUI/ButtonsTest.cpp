// The painted buttons' looks per state, read back from their pixels, and their click area.
#include "Controls/TesselButton.h"
#include "Controls/TesselGreyToggle.h"
#include "Controls/TesselSymbolButton.h"
#include "Style/RasterTarget.h"
#include "Style/UniformBackdropComposites.h"
#include "Text/TesselFontScope.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

/// The strongest alpha of the button's pixels on a transparent background.
int strongestAlpha(QWidget &widget)
{
    // Needs a widget with a transparent background, as prepare() sets it up: an opaque one would
    // give 255 whatever the label's opacity.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    return strongest;
}

/// The alpha of the outline's left edge, halfway down.
int outlineAlpha(QWidget &widget)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Column 0 at half height meets the vertical part of the outline, clear of the corners and the
    // label.
    return qAlpha(image.pixel(0, image.height() / 2));
}

// Opaque black as the text colour leaves the button's own factors as the source of transparency,
// so the alphas read back can be compared with them. The size hint is applied by hand because no
// layout does it.
void prepare(TesselButton &button)
{
    button.setAttribute(Qt::WA_TranslucentBackground);
    button.setAutoFillBackground(false);
    QPalette palette = button.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    button.setPalette(palette);
    button.resize(button.sizeHint());
}

TEST(TesselButton, OpacityFollowsPressingAndEnablingOnly)
{
    using Style = TesselButton::Style;
    struct Case
    {
        Style style;
        bool enabled;
        bool down;
        double opacity;
    };
    // Pressing gives 0.6 and disabling 0.4, and the two don't multiply: a disabled button that is
    // also down stays at 0.4, not 0.24.
    const Case cases[] = {
        {Style::small, true, false, 1.0},
        {Style::small, true, true, 0.6},
        {Style::action, false, false, 0.4},
        {Style::action, false, true, 0.4},
        {Style::smallIcon, true, true, 0.6},
        {Style::action, true, false, 1.0},
    };
    for (const Case &c : cases) {
        TesselButton button(c.style, QStringLiteral("Apply"));
        prepare(button);
        button.setEnabled(c.enabled);
        // Has to follow setEnabled(): Qt releases a pressed button when it is disabled, so the
        // other order would lose the down state.
        button.setDown(c.down);
        EXPECT_DOUBLE_EQ(button.opacity(), c.opacity);
        // Label and outline dim together: the darkest text pixel (secondary 0.55 or primary 1) scales.
        const double foreground = c.style == Style::action ? 1.0 : 0.55;
        // A pressed small button gives 255 × 0.55 × 0.6 = 84, a disabled action button 255 × 0.4 =
        // 102. The tolerance of 12 % allows for thin antialiased strokes, which may not reach the
        // full alpha.
        EXPECT_NEAR(strongestAlpha(button), 255 * foreground * c.opacity, 255 * 0.12 * c.opacity)
            << int(c.style) << " " << c.enabled << " " << c.down;
        if (c.style != Style::smallIcon) {
            // The outline's factor comes on top of 0.55 in both styles: about 63 for an enabled
            // action button, 49 for an enabled small one.
            const double outline = c.style == Style::action ? 0.45 : 0.35;
            EXPECT_NEAR(outlineAlpha(button), 255 * 0.55 * outline * c.opacity, 6) << int(c.style);
        } else {
            EXPECT_EQ(outlineAlpha(button), 0) << "no outline in any state";
        }
    }

    // A disabled container gives the disabled look without disabling each button.
    QWidget container;
    auto *inside = new TesselButton(Style::small, QStringLiteral("Inside"), &container);
    container.setEnabled(false);
    EXPECT_DOUBLE_EQ(inside->opacity(), 0.4);
}

TEST(TesselButton, PaddingsFollowTheStyleAndTheFontTheAdjustment)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *small = new TesselButton(TesselButton::Style::small, QStringLiteral("Small"));
    auto *action = new TesselButton(TesselButton::Style::action, QStringLiteral("Action"));
    layout->addWidget(small);
    layout->addWidget(action);
    // The buttons are already in the window when the scope is installed, so the adjustment must
    // reach existing children too.
    TesselFontScope::install(&window)->setAdjustment(2);
    EXPECT_EQ(small->font().pixelSize(), 11);
    EXPECT_EQ(action->font().pixelSize(), 12);
    EXPECT_EQ(action->font().weight(), QFont::Medium);
    // Measured with the button's own font after the adjustment, so the expected size holds
    // whatever font the machine supplies. The text size is rounded up before the padding is added:
    // 10 across and 4 down here, 10 down for the action style.
    const QFontMetricsF metrics(small->font());
    EXPECT_EQ(small->sizeHint(),
        QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Small")))) + 10,
            int(std::ceil(metrics.height())) + 4));
    const QFontMetricsF actionMetrics(action->font());
    EXPECT_EQ(action->sizeHint().height(), int(std::ceil(actionMetrics.height())) + 10);
}

TEST(TesselButton, TheMeasureFollowsEachLabelAndEveryFontChange)
{
    // A button keeps the widths of the labels it showed: switching back must give the label's own
    // width, and a new font (set directly or through the text-size scope) must measure afresh.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new TesselButton(TesselButton::Style::small, QStringLiteral("Hide"));
    layout->addWidget(button);
    // A new button has no label widths from before, so its hint is the reference. It stands
    // outside the window and its scope and therefore gets the font explicitly.
    const auto fresh = [&](const QString &text) {
        TesselButton other(TesselButton::Style::small, text);
        other.setFont(button->font());
        return other.sizeHint();
    };
    const QSize hide = button->sizeHint();
    for (const QString &text :
        {QStringLiteral("Show"), QStringLiteral("A much longer label"), QStringLiteral("Hide")}) {
        button->setText(text);
        EXPECT_EQ(button->sizeHint(), fresh(text)) << text.toStdString();
    }
    EXPECT_EQ(button->sizeHint(), hide);
    QFont larger = button->font();
    // pixelSize() is -1 for a font set in points, and doubling that would give no valid size,
    // hence the fixed 22.
    larger.setPixelSize(larger.pixelSize() > 0 ? larger.pixelSize() * 2 : 22);
    button->setFont(larger);
    EXPECT_GT(button->sizeHint().width(), hide.width());
    EXPECT_EQ(button->sizeHint(), fresh(QStringLiteral("Hide")));
    TesselFontScope::install(&window)->setAdjustment(4);
    // A default-constructed font takes back the one set directly, so the button's font comes from
    // its surroundings again.
    button->setFont(QFont());
    EXPECT_EQ(button->sizeHint(), fresh(QStringLiteral("Hide")));
}

TEST(TesselButton, ThePaddingTakesClicksAndTheToggleSwitches)
{
    QWidget window;
    auto *button = new TesselButton(TesselButton::Style::small, QStringLiteral("Go"), &window);
    button->resize(button->sizeHint());
    auto *toggle = new TesselGreyToggle(QStringLiteral("Loop"), TesselGreyToggle::Size::mini, &window);
    toggle->move(0, 40);
    toggle->resize(toggle->sizeHint());
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(button, &TesselButton::clicked, [&clicks] { ++clicks; });
    // The small style adds 10 points across and 4 down around its text, so (1, 1) lies in the
    // padding and not on the label.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);

    EXPECT_EQ(toggle->font().pixelSize(), 10);
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(3, toggle->height() / 2));
    EXPECT_TRUE(toggle->isChecked());
}

} // namespace

namespace {

/// Two rows of buttons in every look: one on a plain colour, one on a gradient.
class ButtonRows : public QWidget
{
public:
    ButtonRows()
    {
        resize(420, 90);
        for (int row = 0; row < 2; ++row) {
            int x = 4;
            for (const auto style : {TesselButton::Style::small, TesselButton::Style::smallIcon,
                     TesselButton::Style::action, TesselButton::Style::small}) {
                auto *button
                    = new TesselButton(style, style == TesselButton::Style::smallIcon ? QString() : "Mute", this);
                if (style == TesselButton::Style::smallIcon)
                    button->setIcon(QIcon(QPixmap::fromImage(
                        TesselSymbolButton::tinted(QStringLiteral("trash"), Qt::black, QSize(12, 12), 1))));
                button->adjustSize();
                button->move(x, 6 + row * 45);
                x += button->width() + 6;
                buttons << button;
            }
        }
    }
    // Filled row by row: 0 to 3 stand on the plain colour, 4 to 7 on the gradient. The buttons
    // belong to this window as its children; the list only points to them.
    QList<TesselButton *> buttons;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 45), QColor(0x2b, 0x2d, 0x31));
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(0x40, 0x20, 0x20));
        gradient.setColorAt(1, QColor(0x20, 0x20, 0x60));
        painter.fillRect(QRect(0, 45, width(), 45), gradient);
    }
};

} // namespace

TEST(UniformBackdropComposites, KeptButtonPixelsAfterChangesEqualAFreshPaint)
{
    // The counter is static and may already have been raised elsewhere, so only its growth counts.
    const qint64 before = UniformBackdropComposites::laid();
    ButtonRows kept;
    kept.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept));
    // Each step changes a look and back again, so later steps lay kept pixels.
    for (int step = 0; step < 6; ++step) {
        // Each step touches three neighbours: one changes its enabled state, the next its label,
        // the one after that its down state. Even steps disable and press, odd ones enable and
        // release, so the loop ends with a mix of looks: 0, 2 and 4 disabled, 6 pressed.
        TesselButton *button = kept.buttons[step % kept.buttons.size()];
        button->setEnabled(step % 2 == 1);
        kept.buttons[(step + 1) % kept.buttons.size()]->setText(step % 3 ? "Solo" : "Mute");
        kept.buttons[(step + 2) % kept.buttons.size()]->setDown(step % 2 == 0);
        kept.repaint();
        QApplication::processEvents();
    }
    // Pressed after it was kept unpressed: only its opacity differs.
    kept.buttons[1]->setEnabled(true);
    kept.buttons[1]->setDown(true);
    kept.repaint();
    QApplication::processEvents();
    // Two readings are taken: what the paints so far have put on the screen, and a new rendering
    // into a pixmap.
    const QImage keptWindow = kept.screen()->grabWindow(kept.winId()).toImage();
    const QImage keptRender = kept.grab().toImage();
    EXPECT_GT(UniformBackdropComposites::laid(), before) << "some paints were laid from kept pixels";

    // The comparison window is painted with the raster target switched off. The switch is static,
    // so it goes back on afterwards for whatever runs later in the process.
    RasterTarget::setEnabled(false);
    ButtonRows fresh;
    for (int i = 0; i < fresh.buttons.size(); ++i) {
        // Copies the state reached, not the steps that led to it. Enabling again comes before the
        // down state, which disabling would clear.
        fresh.buttons[i]->setEnabled(kept.buttons[i]->isEnabled());
        fresh.buttons[i]->setText(kept.buttons[i]->text());
        fresh.buttons[i]->setDown(kept.buttons[i]->isDown());
    }
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    QApplication::processEvents();
    const QImage freshWindow = fresh.screen()->grabWindow(fresh.winId()).toImage();
    const QImage freshRender = fresh.grab().toImage();
    RasterTarget::setEnabled(true);

    EXPECT_EQ(keptWindow, freshWindow);
    EXPECT_EQ(keptRender, freshRender);
}
