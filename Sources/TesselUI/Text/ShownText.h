#pragma once

#include <QtCore/QString>

/// The part of a text that one line can show. Measuring or eliding a text lays out all of it, so a
/// name of a million letters took seconds for each row that showed it; no line on any screen shows
/// more than `longest` characters, so longer texts are cut there, with an ellipsis, before they are
/// measured. Editors and screen readers keep the whole text.
struct ShownText
{
    static constexpr qsizetype longest = 4096;

    static QString capped(const QString &text);
};
