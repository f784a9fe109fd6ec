/*
 * Builds the small widgets the Csound windows have in common. The functions that return a widget
 * create it under the given parent, which then owns it. Colours go through tint(), which changes
 * the label's palette rather than using a style sheet. A warning or path label is created empty
 * first and filled later through setWarning() or setPath(), as often as its text changes.
 */
#include "TesselApp/Csound/Views/CsoundWindowParts.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselKitColours.h>
#include <Controls/TesselTooltips.h>
#include <Text/ElidedLabel.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace CsoundWindowParts {

namespace {

void tint(QLabel *label, const QColor &colour)
{
    // Works on a copy of the label's palette and replaces one role, so its other colours stay as
    // they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

QWidget *placeholder(const QString &symbol, const QString &title, const QString &description, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("placeholder"));
    auto *layout = new QVBoxLayout(widget);
    // This stretch and the one at the end share the spare height, which keeps the three labels
    // centred vertically.
    layout->addStretch();
    auto *image = new QLabel(widget);
    image->setObjectName(QStringLiteral("placeholderSymbol"));
    // The symbol's name is kept just as a property; the glyph drawn is the same for each
    // placeholder.
    image->setProperty("symbol", symbol);
    image->setAlignment(Qt::AlignCenter);
    image->setText(QStringLiteral("\u25a6"));
    QFont big = image->font();
    // Relative to the label's own font: a 10 point font gives a 30 point symbol.
    big.setPointSizeF(big.pointSizeF() * 3);
    image->setFont(big);
    tint(image, TesselKitColours::secondary(widget->palette()));
    auto *heading = new QLabel(title, widget);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(tesselFont(TesselFontRole::title, 4, QFont::Bold));
    auto *text = new QLabel(description, widget);
    text->setObjectName(QStringLiteral("placeholderDescription"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    tint(text, TesselKitColours::secondary(widget->palette()));
    layout->addWidget(image);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch();
    return widget;
}

TesselButton *actionButton(const QString &title, const QString &tooltip, QWidget *parent)
{
    auto *button = new TesselButton(TesselButton::Style::action, title, parent);
    if (!tooltip.isEmpty())
        tesselTooltip(button, tooltip);
    return button;
}

QLabel *label(const QString &text, TesselFontRole role, bool tertiary, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setFont(tesselFont(role));
    const QColor colour
        = tertiary ? TesselKitColours::tertiary(result->palette()) : TesselKitColours::secondary(result->palette());
    tint(result, colour);
    return result;
}

ElidedLabel *pathLabel(TesselFontRole role, QWidget *parent)
{
    auto *result = new ElidedLabel(Qt::ElideMiddle, parent);
    result->setFont(tesselFont(role));
    tint(result, TesselKitColours::secondary(result->palette()));
    return result;
}

QLabel *warning(QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setObjectName(QStringLiteral("warning"));
    result->setFont(tesselFont(TesselFontRole::detail));
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tint(result, QColor(255, 149, 0));
    // Starts hidden because it has no text yet; setWarning() decides the visibility from then on.
    result->hide();
    return result;
}

void setWarning(QLabel *label, const QString &text)
{
    label->setText(text.isEmpty() ? QString() : QStringLiteral("\u26a0 ") + text);
    // The property holds the message without the symbol: "No file" is shown with the sign in front
    // but is stored here as "No file". An empty text clears both and hides the line.
    label->setProperty("warningText", text);
    label->setVisible(!text.isEmpty());
}

void setPath(ElidedLabel *label, const QString &prefix, const QString &path)
{
    label->setFullText(prefix + path);
    // The tool tip leaves out the prefix, so it shows the path alone.
    tesselTooltip(label, path);
}

QFrame *horizontalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void setDefaultAction(QWidget *window, std::function<void()> done)
{
    auto *action = new QAction(window);
    action->setObjectName(QStringLiteral("defaultAction"));
    // Qt treats the main Return key and the keypad's Enter as different keys, so both are listed.
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [done = std::move(done)] {
        // With no focused widget the cast also gives null, so `done` runs then too.
        if (qobject_cast<QLineEdit *>(QApplication::focusWidget()) == nullptr)
            done();
    });
    // A widget action's shortcut works only once the action is added to a widget; being its parent
    // is not enough.
    window->addAction(action);
}

QFrame *verticalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(16);
    return line;
}

} // namespace CsoundWindowParts
