/*
 * Turns what a container reports through its callbacks into lines of text, and builds the small
 * events and the geometry that the tests start from. A test hands the result of callbacks() to the
 * code it drives, then compares the recorder's log, or edits() to leave out guide reports, with
 * the lines it expects. The callbacks write into the recorder they came from, so that object must
 * stay alive and in place as long as they can be called. The wording and number format of the
 * lines are what such comparisons rest on, so changing them changes the expected traces too.
 */
#pragma once

#include "Container/ContainerInputs.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

/// Callbacks that write what they were told into one log, ids sorted, deltas rounded to 1e-9.
struct ContainerRecorder
{
    QStringList log;
    // The answer of onDuplicate, read when the callback runs, so a test may change it even after
    // callbacks() was called.
    ContainerIDs duplicates{QStringLiteral("copy")};
    // Paste times are kept here because the log line says just "paste"; an entry without a value
    // means that the paste came without a time.
    QList<std::optional<double>> pasteTimes;
    // The answer of onShortcut; the character is logged whichever way this is set.
    bool shortcutHandled = false;

    static QString ids(const ContainerIDs &set)
    {
        // Sorting makes the text independent of the order in which the set is walked. An empty set
        // gives "{}".
        QStringList sorted(set.cbegin(), set.cend());
        std::sort(sorted.begin(), sorted.end());
        return QChar(u'{') + sorted.join(u',') + QChar(u'}');
    }
    static QString number(double value)
    {
        // Rounding hides binary residue, so 0.1 + 0.2 is written as 0.3.
        const double rounded = std::round(value * 1e9) / 1e9;
        // A tiny negative value such as -1e-12 rounds to negative zero, which would print as "-0".
        // It compares equal to 0, so the test swaps in a plain zero.
        return QString::number(rounded == 0 ? 0.0 : rounded, 'g', 12);
    }

    // Each lambda captures this, not a copy, so all of them append to one log and their lines keep
    // the order of the calls across different callbacks.
    ContainerCallbacks callbacks()
    {
        ContainerCallbacks c;
        c.onSelect = [this](const ContainerIDs &s) { log << QStringLiteral("select ") + ids(s); };
        c.onMove = [this](const ContainerIDs &s, double dt, double dv) {
            log << QStringLiteral("move ") + ids(s) + QChar(u' ') + number(dt) + QChar(u' ') + number(dv);
        };
        // Takes the same arguments as onMove but logs another word, so a trace shows which of the
        // two was called.
        c.onMovePreservingSecondValueRange = [this](const ContainerIDs &s, double dt, double dv) {
            log << QStringLiteral("moveRange ") + ids(s) + QChar(u' ') + number(dt) + QChar(u' ') + number(dv);
        };
        c.onResize = [this](const ContainerIDs &s, double dt) {
            log << QStringLiteral("resize ") + ids(s) + QChar(u' ') + number(dt);
        };
        c.onTrimStart = [this](const ContainerIDs &s, double dt) {
            log << QStringLiteral("trim ") + ids(s) + QChar(u' ') + number(dt);
        };
        c.onResizeSecondValue = [this](const ContainerIDs &s, double d) {
            log << QStringLiteral("second ") + ids(s) + QChar(u' ') + number(d);
        };
        c.onBeginRangeResize = [this](const ContainerIDs &s, bool upper) {
            log << QStringLiteral("beginRange ") + ids(s)
                    + (upper ? QStringLiteral(" upper") : QStringLiteral(" lower"));
        };
        c.onCommandClick = [this](const QString &id) { log << QStringLiteral("commandClick ") + id; };
        c.onShiftCommandClick = [this](const QString &id) { log << QStringLiteral("shiftCommandClick ") + id; };
        c.onEditText = [this](const QString &id, const QString &text) {
            log << QStringLiteral("edit ") + id + QChar(u' ') + text;
        };
        c.onCreate = [this](double t, double v, double d) {
            log << QStringLiteral("create ") + number(t) + QChar(u' ') + number(v) + QChar(u' ') + number(d);
        };
        c.onDelete = [this](const ContainerIDs &s) { log << QStringLiteral("delete ") + ids(s); };
        c.onFold = [this](const ContainerIDs &s) { log << QStringLiteral("fold ") + ids(s); };
        c.onUnfold = [this](const ContainerIDs &s) { log << QStringLiteral("unfold ") + ids(s); };
        c.onToggleMute = [this](const ContainerIDs &s) { log << QStringLiteral("mute ") + ids(s); };
        c.onDuplicate = [this](const ContainerIDs &s) {
            log << QStringLiteral("duplicate ") + ids(s);
            return duplicates;
        };
        c.onCopy = [this](const ContainerIDs &s) { log << QStringLiteral("copy ") + ids(s); };
        c.onCut = [this](const ContainerIDs &s) { log << QStringLiteral("cut ") + ids(s); };
        c.onPaste = [this](std::optional<double> time) {
            log << QStringLiteral("paste");
            pasteTimes << time;
        };
        c.onGestureBegan = [this] { log << QStringLiteral("began"); };
        c.onGestureEnded = [this](const QString &name) { log << QStringLiteral("ended ") + name; };
        c.onShortcut = [this](QChar character) {
            log << QStringLiteral("shortcut ") + QString(character);
            return shortcutHandled;
        };
        c.onPanValueWindow = [this](double v) { log << QStringLiteral("pan ") + number(v); };
        c.onPanValueWindowEnded = [this] { log << QStringLiteral("panEnded"); };
        c.onGuideX = [this](std::optional<double> start, std::optional<double> end) {
            // A missing edge is written as "-", which keeps it distinct from an edge at 0.
            const auto text = [](std::optional<double> x) { return x ? number(*x) : QStringLiteral("-"); };
            log << QStringLiteral("guide ") + text(start) + QChar(u' ') + text(end);
        };
        return c;
    }

    /// The log without the guide reports, which most traces do not look at.
    QStringList edits() const
    {
        // Filters a copy by the start of each line, so log itself keeps its guide lines. A new
        // callback whose line begins with "guide" would vanish here too.
        QStringList out;
        for (const QString &line : log)
            if (!line.startsWith(u"guide"))
                out << line;
        return out;
    }
};

// Sets the four basics and leaves other fields at their defaults; tests set extras such as
// secondValue, boxHeight or isFolded on the returned event.
inline ContainerEvent containerEvent(const QString &id, double start, double duration, double value)
{
    ContainerEvent event;
    event.id = id;
    event.start = start;
    event.duration = duration;
    event.value = value;
    return event;
}

/// 100 points per second, values 0 … 100 over 200 points, 1000 × 200.
inline ContainerGeometry containerTestGeometry()
{
    // Expected coordinates can be worked out by hand from x = 100 × time and y = 200 - 2 × value:
    // time 1 and value 50 meet at (100, 100). Changing a number here moves the literal points and
    // rectangles in the tests.
    ContainerGeometry g;
    g.pixelsPerSecond = 100;
    g.size = QSizeF(1000, 200);
    g.valueWindow = {0, 100};
    return g;
}
