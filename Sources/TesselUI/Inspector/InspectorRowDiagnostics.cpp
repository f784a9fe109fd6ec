/*
 * Turns the measured frames of rows and labels into a text table and logs it when the environment
 * asks for it. logIfAsked() first reduces both maps to a signature and compares it with the last
 * one logged, so repeated layouts with equal frames write nothing. That signature and the last
 * label frames are static, shared by the whole process.
 */
#include "Inspector/InspectorRowDiagnostics.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace InspectorRowDiagnostics {

namespace {

Q_LOGGING_CATEGORY(inspectorLog, "de.dravolt.tessel.inspector")

std::optional<QString> &lastSignature()
{
    static std::optional<QString> signature;
    return signature;
}

QString shortest(double value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// A frame at top 10 with height 22.5 becomes "10x22.5". Left edge and width are left out, so a
// purely horizontal change logs nothing new.
QString frameTexts(const Frames &frames)
{
    QStringList texts;
    for (const QRectF &frame : frames)
        texts.append(shortest(frame.top()) + u'x' + shortest(frame.height()));
    texts.sort();
    return texts.join(QString());
}

/// A blank on the half-point grid, "*" off it.
QString mark(double value)
{
    // 10.5 doubles to 21, a whole number, and gets the blank; 10.25 doubles to 20.5 and gets the
    // star.
    const double twice = 2 * value;
    return twice == std::floor(twice) ? QStringLiteral(" ") : QStringLiteral("*");
}

QString fixed(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

QString signature(const Frames &rows, const Frames &labels)
{
    QStringList keys = rows.keys();
    keys.sort();
    return keys.join(u',') + frameTexts(rows) + frameTexts(labels);
}

QStringList lines(const Frames &rows, const Frames &labels)
{
    QStringList made{
        QStringLiteral("=== inspector rows (row frame | label frame, and the label's offset inside its row) ===")};
    QList<std::pair<QString, QRectF>> ordered;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        ordered.append({it.key(), it.value()});
    // The map yields its rows by key, and the stable sort keeps that order among rows with equal
    // tops.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.second.top() < b.second.top(); });
    for (const auto &[key, row] : ordered) {
        const QString name = key.leftJustified(22, u' ');
        if (labels.contains(key)) {
            const QRectF label = labels.value(key);
            const double inset = label.top() - row.top();
            made.append(QStringLiteral("  ") + name + QStringLiteral(" row y=") + fixed(row.top()) + mark(row.top())
                + QStringLiteral(" h=") + fixed(row.height()) + mark(row.height()) + QStringLiteral(" | label y=")
                + fixed(label.top()) + mark(label.top()) + QStringLiteral(" h=") + fixed(label.height())
                + mark(label.height()) + QStringLiteral(" | inset ") + fixed(inset) + mark(inset));
        } else {
            made.append(QStringLiteral("  ") + name + QStringLiteral(" row y=") + fixed(row.top())
                + QStringLiteral(" h=") + fixed(row.height()) + QStringLiteral("   (no label frame)"));
        }
    }
    return made;
}

bool logIfAsked(const Frames &rows, const Frames &labels)
{
    // An empty map returns before the signature is stored, so a half-measured layout does not use
    // up the first table.
    if (!qEnvironmentVariableIsSet("TESSEL_LOG_INSPECTOR_ROWS") || rows.isEmpty() || labels.isEmpty())
        return false;
    const QString made = signature(rows, labels);
    if (lastSignature() == made)
        return false;
    lastSignature() = made;
    for (const QString &line : lines(rows, labels))
        qCInfo(inspectorLog).noquote() << line;
    return true;
}

Frames &lastLabelFrames()
{
    static Frames frames;
    return frames;
}

void resetSignature()
{
    lastSignature().reset();
}

} // namespace InspectorRowDiagnostics
