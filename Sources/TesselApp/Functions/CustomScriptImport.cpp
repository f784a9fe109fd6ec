// Import and export of custom scripts: the library's file operations that reach outside its folder.

#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/TrimmedText.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>

namespace {

// Limit given to the reads of both import and export: 16 × 1,048,576 = 16,777,216 bytes.
constexpr qint64 maximumImportBytes = qint64(16) << 20;

QString unreadable(const QString &path)
{
    return QStringLiteral("\"") + QFileInfo(path).fileName() + QStringLiteral("\" is not a Tessel custom script.");
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Line breaks are not in this set; lines() has already cut the text at them.
bool isTrimmed(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(QStringView text)
{
    return trimmedText(text, isTrimmed);
}

/// Each line-break character ends a line, so CR LF leaves an empty line between them.
QStringList lines(const QString &source)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < source.size(); ++i)
        if (isLineBreak(source[i])) {
            result.append(source.mid(start, i - start));
            start = i + 1;
        }
    // The rest is added even when empty, so the result has at least one element: "a" followed by a
    // line feed gives "a" and "", and an empty source gives one empty line.
    result.append(source.mid(start));
    return result;
}

// Cannot fail: a kind word not matched here gives a String parameter, and a default that does not
// parse counts as 0. The name serves as both key and label.
TesselParameter declared(const QString &name, const QString &kindWord, const std::optional<QString> &text)
{
    const QString kind = kindWord.toLower();
    if (kind == u"number" || kind == u"float" || kind == u"double") {
        const double value
            = text ? TCParseStrictDouble(QStringView(*text), TCStrictDoubleForms{true, true}).value_or(0) : 0;
        return TesselParameter::parameterWithKey(name, name, TesselParameterKind::Number, TCValue(value));
    }
    if (kind == u"integer" || kind == u"int") {
        const qint64 value = text ? TCParseStrictInteger(QStringView(*text)).value_or(0) : 0;
        return TesselParameter::parameterWithKey(name, name, TesselParameterKind::Integer, TCValue(value));
    }
    if (kind == u"bool" || kind == u"boolean") {
        // Compared in lower case, so "Yes" and "ON" give true; other text, or no default, gives
        // false.
        static const QSet<QString> yes{
            QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("1"), QStringLiteral("on")};
        return TesselParameter::parameterWithKey(
            name, name, TesselParameterKind::Bool, TCValue(text && yes.contains(text->toLower())));
    }
    const QString value
        = trimmedText(QStringView(text.value_or(QString())), [](QChar c) { return c == u'"' || c == u'\''; });
    return TesselParameter::parameterWithKey(name, name, TesselParameterKind::String, TCValue(value));
}

} // namespace

// Tries numbers from 2 upwards until one is free: with "Blur" and "Blur 2" taken, "Blur" becomes
// "Blur 3". The comparison is case-sensitive.
QString CustomScriptLibrary::uniqueName(const QString &proposed) const
{
    QSet<QString> taken;
    for (const CustomScript &script : entries())
        taken.insert(script.name);
    if (!taken.contains(proposed))
        return proposed;
    for (qint64 n = 2;; ++n)
        if (const QString candidate = proposed + u' ' + QString::number(n); !taken.contains(candidate))
            return candidate;
}

// Reads declarations from the comment at the top of a script. Blank lines and other // lines may
// come before the "parameters:" line, but the first line of code ends the search with an empty
// list.
QList<TesselParameter> CustomScriptLibrary::headerParameters(const QString &source)
{
    const QStringList all = lines(source);
    qsizetype at = 0;
    QString header;
    for (; at < all.size(); ++at) {
        const QString line = trimmed(all[at]);
        if (line.isEmpty())
            continue;
        if (!line.startsWith(u"//"))
            return {};
        const QString comment = trimmed(QStringView(line).sliced(2));
        if (comment.toLower().startsWith(u"parameters:")) {
            // 11 is the length of "parameters:". The cut is made in the original text, not the
            // lower-case copy, so names and defaults keep their case.
            header = comment.mid(11);
            break;
        }
    }
    if (at >= all.size())
        return {};
    QString gathered = u' ' + header;
    QString piece = header;
    // Gathering ends after a line whose last character is a period, or before the first line that
    // is not a // comment, an empty one included. A period inside a line, as in "default 0.5)",
    // does not end it. Pieces are joined with a space, so a declaration may be split between two
    // comment lines.
    while (!piece.endsWith(u'.') && ++at < all.size()) {
        const QString line = trimmed(all[at]);
        if (!line.startsWith(u"//"))
            break;
        piece = trimmed(QStringView(line).sliced(2));
        gathered += u' ' + piece;
    }

    // "radius (number, default 2.5)" captures "radius", "number" and "2.5". The default part is
    // optional and cannot contain a closing parenthesis; text between declarations is skipped by
    // the global match.
    static const QRegularExpression declaration(
        QStringLiteral(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*([A-Za-z]+)\s*(?:,\s*default\s+([^)]*?))?\s*\))"));
    QList<TesselParameter> parameters;
    for (QRegularExpressionMatchIterator it = declaration.globalMatch(gathered); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A start of -1 means the group took no part in the match, which tells a missing default
        // from an empty one.
        const std::optional<QString> text
            = match.capturedStart(3) >= 0 ? std::optional<QString>(match.captured(3)) : std::nullopt;
        parameters.append(declared(match.captured(1), match.captured(2), text));
    }
    return parameters;
}

// The suffix decides the format: "js" in either case is plain source with its parameters in the
// header comment, and everything else is read as a property list. Returns the new script's id, or
// nothing with the reason in errorMessage if the caller passed one.
std::optional<QString> CustomScriptLibrary::importScript(const QString &path, QString *errorMessage)
{
    const auto fail = [&](const QString &message) -> std::optional<QString> {
        if (errorMessage)
            *errorMessage = message;
        return std::nullopt;
    };
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumImportBytes, &bytes))
        return fail(unreadable(path));
    const QFileInfo info(path);
    CustomScript script;
    if (info.suffix().toLower() == u"js") {
        // Stateless makes a sequence cut off at the end of the file an error instead of leaving it
        // pending for a next call. Decoding happens in the conversion to QString, so hasError has
        // to be asked after it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return fail(unreadable(path));
        // Drops the last suffix and its dot: "blur.min.js" becomes "blur.min".
        script.name = info.fileName().chopped(info.suffix().size() + 1);
        script.source = text;
        script.parameters = headerParameters(text);
    } else {
        const std::optional<CustomScript> read = scriptFromValue(TCPropertyList::read(bytes));
        if (!read)
            return fail(unreadable(path));
        script = *read;
    }
    script.name = uniqueName(script.name);
    script.modifiedAt = QDateTime::currentDateTime();
    QString message;
    // Without an id, save makes a new one, so an import adds a file instead of replacing a stored
    // script.
    const std::optional<QString> id = save(script, std::nullopt, &message);
    if (!id)
        return fail(message);
    return id;
}

// Copies the stored bytes unparsed, so the exported file is identical to the one in the library
// folder.
bool CustomScriptLibrary::exportScript(const QString &id, const QString &destination, QString *errorMessage)
{
    const auto fail = [&](const QString &message) {
        if (errorMessage)
            *errorMessage = message;
        return false;
    };
    const std::optional<QString> source = fileOf(id);
    QByteArray bytes;
    TesselError error;
    // The test of source comes first because the read dereferences it; the message below makes the
    // same distinction, as error is filled by the read.
    if (!source || !TCReadRegularFile(*source, maximumImportBytes, &bytes, &error))
        return fail(QStringLiteral("Couldn't read the custom function's file: ")
            + (source ? error.message() : QStringLiteral("there is no folder for custom functions.")));
    // Written beside the destination and renamed over it, so the file there survives a failure.
    if (!TCWriteFileAtomically(destination, bytes, &error))
        return fail(QStringLiteral("Couldn't write \"") + destination + QStringLiteral("\": ") + error.message());
    return true;
}
