#pragma once

#include "Menus/NativeMenuPicker.h"

#include <QtCore/QStringList>

#include <functional>
#include <optional>

/// A pop-up of the installed font families, each drawn in its own face (a symbol face in the system
/// font, so its name reads); the empty name is the system font, and a stored family that is not
/// installed stays selectable at the top.
class FontFamilyPicker : public NativeMenuPicker
{
    Q_OBJECT
public:
    explicit FontFamilyPicker(QWidget *parent = nullptr);

    /// The installed families, sorted by code point, read once per run.
    static const QStringList &families();
    /// The menu: an uninstalled current family and a separator, then "" (the system font) and a
    /// separator, then the families. None stands for a separator.
    static QList<std::optional<QString>> entries(const QString &selecting, const QStringList &families);
    /// An item's styled title: its text and, when the family is installed (or is the system
    /// font), the face to draw it in.
    struct Title
    {
        QString text;
        std::optional<QFont> font;
    };
    /// "System Font" in the system font for the empty name; the name in its own face, or plain
    /// when the family is not installed or is a symbol face.
    static Title menuTitle(const QString &family, double size);
    /// Whether the family draws letters as letters (a symbol face such as a dingbat font does not).
    static bool showsLetters(const QString &family);

    void setFamily(const QString &family);
    /// Called with the picked family ("" for the system font).
    void setOnPick(std::function<void(const QString &)> onPick) { m_onPick = std::move(onPick); }

private:
    std::function<void(const QString &)> m_onPick;
};
