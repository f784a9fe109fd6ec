#include "ScriptingFingerprint.h"

#include "TesselApp/Scripting/ScriptingCommands.h"

#include <TesselCore/TCArray.h>
#include <TesselCore/TCDictionary.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

void appendNumber(QByteArray &out, double value)
{
    if (value == 0) {
        out.append('0');
        return;
    }
    if (std::isnan(value)) {
        out.append("nan");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-inf" : "inf");
        return;
    }
    char buffer[32];
    const std::to_chars_result written
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
    out.append(buffer, written.ptr - buffer);
}

void appendText(QByteArray &out, QStringView text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Runs without a backslash or quote go in whole: most texts have neither.
    qsizetype from = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '\\' && c != '"')
            continue;
        out.append(utf8.constData() + from, i - from);
        out.append('\\');
        out.append(c);
        from = i + 1;
    }
    out.append(utf8.constData() + from, utf8.size() - from);
    out.append('"');
}

/// 8-4-4-4-12 hexadecimal digits of either case, joined by hyphens.
bool isUUID(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

bool isScrubbedKey(QStringView key)
{
    return key == u"id" || key == u"date" || key.endsWith(u"IDS");
}

/// What a scrubbed copy holds in place of a text: "<id>" for a UUID, the last component of an
/// absolute path.
QStringView scrubbedText(QStringView text)
{
    if (isUUID(text))
        return u"<id>";
    if (!text.startsWith(u'/'))
        return text;
    QStringView path = text;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

/// The canonical text, scrubbed on the way when asked: the same text as that of the scrubbed copy,
/// without making the copy.
void write(QByteArray &out, const TCValue &value, bool scrub)
{
    switch (value.type()) {
    case TCValueType::Null:
        out.append("null");
        return;
    case TCValueType::Boolean:
        out.append(value.boolValue() ? "true" : "false");
        return;
    case TCValueType::Integer:
    case TCValueType::Real:
        appendNumber(out, value.realValue());
        return;
    case TCValueType::Text:
        appendText(out, scrub ? scrubbedText(value.textView()) : value.textView());
        return;
    case TCValueType::Data:
        out.append("data:");
        out.append(ScriptingFingerprint::hash(value.data()).toLatin1());
        return;
    case TCValueType::Date: {
        const double seconds = std::floor(value.date().secondsSinceReferenceDate + TCDate::unixEpochOffset);
        out.append("date:");
        out.append(QByteArray::number(static_cast<qint64>(seconds)));
        return;
    }
    case TCValueType::Array: {
        out.append('[');
        bool first = true;
        for (const TCValue &element : value.array()) {
            if (!first)
                out.append(',');
            first = false;
            write(out, element, scrub);
        }
        out.append(']');
        return;
    }
    case TCValueType::Dictionary: {
        const TCDictionary &dictionary = value.dictionary();
        std::vector<const TCDictionaryEntry *> entries;
        entries.reserve(std::size_t(dictionary.size()));
        for (const TCDictionaryEntry &entry : dictionary) {
            if (!scrub || !isScrubbedKey(entry.key.view()))
                entries.push_back(&entry);
        }
        std::sort(entries.begin(), entries.end(), [](const TCDictionaryEntry *a, const TCDictionaryEntry *b) {
            return ScriptKeyLess::compare(a->key.view(), b->key.view()) < 0;
        });
        out.append('{');
        bool first = true;
        for (const TCDictionaryEntry *entry : entries) {
            if (!first)
                out.append(',');
            first = false;
            appendText(out, entry->key.view());
            out.append(':');
            write(out, entry->value, scrub);
        }
        out.append('}');
        return;
    }
    }
}

} // namespace

QByteArray ScriptingFingerprint::canonical(const TCValue &value)
{
    QByteArray out;
    appendCanonical(out, value);
    return out;
}

void ScriptingFingerprint::appendCanonical(QByteArray &out, const TCValue &value)
{
    write(out, value, false);
}

QByteArray ScriptingFingerprint::savedForms(const TesselObjectList &objects, bool scrub)
{
    QByteArray text("[");
    bool first = true;
    for (const TesselObjectPtr &object : objects) {
        if (!first)
            text.append(',');
        first = false;
        write(text, TCValue(object->xmlDictionary()), scrub);
    }
    text.append(']');
    return text;
}

QStringList ScriptingFingerprint::dumpLines(const TesselObjectList &roots)
{
    QStringList lines;
    struct Visit
    {
        const TesselObject *object;
        QString parentPath;
    };
    std::vector<Visit> pending;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        pending.push_back({root->get(), QString()});
    QByteArray line;
    while (!pending.empty()) {
        const Visit visit = std::move(pending.back());
        pending.pop_back();
        const TesselObject &object = *visit.object;
        const TCValue name = object.valueForKey(u"name");
        const QString path = visit.parentPath + u'/' + (name.isText() ? name.text() : QStringLiteral("?"));
        const QByteArray pathBytes = path.toUtf8();
        QStringList keys = object.allKeys();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys) {
            if (key == u"date" || key == u"subObjects")
                continue;
            line = pathBytes;
            line.append(' ');
            line.append(key.toUtf8());
            line.append(" = ");
            ScriptingFingerprint::appendCanonical(line, object.valueForKey(key));
            lines.append(QString::fromUtf8(line));
        }
        lines.append(path + QStringLiteral(" children = ") + QString::number(object.subObjects().size()));
        const TesselObjectList &children = object.subObjects();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({child->get(), path});
    }
    return lines;
}

QString ScriptingFingerprint::hash(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TCValue ScriptingCommands::scrubbed(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Dictionary: {
        TCDictionary out;
        for (const TCDictionaryEntry &entry : value.dictionary()) {
            const QStringView key = entry.key.view();
            if (isScrubbedKey(key))
                continue;
            out.insert(entry.key, scrubbed(entry.value));
        }
        return TCValue(std::move(out));
    }
    case TCValueType::Array: {
        TCArray out;
        out.reserve(value.array().size());
        for (const TCValue &element : value.array())
            out.append(scrubbed(element));
        return TCValue(std::move(out));
    }
    case TCValueType::Text: {
        const QStringView text = scrubbedText(value.textView());
        return text.data() == value.textView().data() && text.size() == value.textView().size()
            ? value
            : TCValue(text.toString());
    }
    default:
        return value;
    }
}
