#pragma once

#include <Text/TesselFont.h>

#include <QtCore/QString>

#include <functional>

class QFrame;
class ElidedLabel;
class QLabel;
class QWidget;
class TesselButton;

/// The pieces the Csound windows share: placeholders, action buttons, tinted labels and dividers.
namespace CsoundWindowParts {

/// A centred placeholder: a symbol, a title and a description.
QWidget *placeholder(
    const QString &symbol, const QString &title, const QString &description, QWidget *parent = nullptr);
/// An action-style button, with a tool tip when given.
TesselButton *actionButton(const QString &title, const QString &tooltip = {}, QWidget *parent = nullptr);
/// A label in the font role, in the secondary or tertiary colour.
QLabel *label(const QString &text, TesselFontRole role, bool tertiary = false, QWidget *parent = nullptr);
/// An orange warning line with the warning symbol; hidden while empty.
QLabel *warning(QWidget *parent = nullptr);
void setWarning(QLabel *label, const QString &text);
/// A path on one line, shortened in the middle, with the full path as its tool tip.
void setPath(ElidedLabel *label, const QString &prefix, const QString &path);
/// A one-line path label in the font role and the secondary colour, elided in the middle to its width.
ElidedLabel *pathLabel(TesselFontRole role, QWidget *parent = nullptr);
QFrame *horizontalDivider(QWidget *parent = nullptr);
/// Makes Return and Enter in `window` run `done` (the default button), unless a text field has the
/// focus: Return there applies the field.
void setDefaultAction(QWidget *window, std::function<void()> done);
/// A vertical divider 16 points high.
QFrame *verticalDivider(QWidget *parent = nullptr);

} // namespace CsoundWindowParts
