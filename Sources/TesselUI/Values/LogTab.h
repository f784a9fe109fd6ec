/*
 * Gives each log tab its fixed texts, one switch per text, and turns a raw string back into a tab.
 * The reverse lookup walks the list of cases and compares raw values, so a new tab must join that
 * list as well as the switches, or its raw string finds nothing.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

/// The four logs of a document, in the order of their tabs.
enum class LogTab { Player, Csound, Script, Shell };

namespace LogTabs {

inline const QList<LogTab> &allCases()
{
    static const QList<LogTab> cases{LogTab::Player, LogTab::Csound, LogTab::Script, LogTab::Shell};
    return cases;
}

// Raw values must stay distinct, since fromRawValue() returns the first tab that matches.
inline QString rawValue(LogTab tab)
{
    switch (tab) {
    case LogTab::Player:
        return QStringLiteral("player");
    case LogTab::Csound:
        return QStringLiteral("csound");
    case LogTab::Script:
        return QStringLiteral("script");
    case LogTab::Shell:
        return QStringLiteral("shell");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it reads as the
    // player's raw value, while the other texts become empty.
    return QStringLiteral("player");
}

inline QString title(LogTab tab)
{
    switch (tab) {
    case LogTab::Player:
        return QStringLiteral("Player");
    case LogTab::Csound:
        return QStringLiteral("Csound");
    case LogTab::Script:
        return QStringLiteral("Script");
    case LogTab::Shell:
        return QStringLiteral("Shell");
    }
    return QString();
}

inline QString topicId(LogTab tab)
{
    switch (tab) {
    case LogTab::Player:
        return QStringLiteral("Player Log");
    case LogTab::Csound:
        return QStringLiteral("Csound Log");
    case LogTab::Script:
        return QStringLiteral("Script Console");
    case LogTab::Shell:
        return QStringLiteral("Shell Output");
    }
    return QString();
}

inline QString emptyMessage(LogTab tab)
{
    switch (tab) {
    case LogTab::Player:
        return QStringLiteral("no entries \u2014 nothing has been skipped since playback last ran");
    case LogTab::Csound:
        return QStringLiteral("no output \u2014 nothing has been compiled/run by a Csound-assigned strip this session");
    case LogTab::Script:
        return QStringLiteral("no output \u2014 no Custom Script Function has run this session");
    case LogTab::Shell:
        return QStringLiteral("no output \u2014 nothing has been run by a Shell-assigned strip this session");
    }
    return QString();
}

/// Exact and case-sensitive: "Player" is no tab.
inline std::optional<LogTab> fromRawValue(const QString &raw)
{
    // "script" differs from "player" and "csound", then matches the third case and gives
    // LogTab::Script; an empty string matches none.
    for (LogTab tab : allCases()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace LogTabs
