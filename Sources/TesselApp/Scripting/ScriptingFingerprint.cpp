#include "TesselApp/Scripting/ScriptingFingerprint.h"

#include "TesselApp/Scripting/ScriptingCommands.h"

#include <TesselCore/TCArray.h>
#include <TesselCore/TCDictionary.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QCryptographicHash>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

/// The bytes of a canonical text, written through a raw pointer (QByteArray's appends cost more
/// than the writing itself). With a hash attached it hands its bytes to the hash every megabyte
/// or so, so that a large document's text is never held whole.
class CanonicalOutput
{
public:
    CanonicalOutput() = default;
    explicit CanonicalOutput(EVP_MD_CTX *hashing)
        : m_hashing(hashing)
    { }
    CanonicalOutput(const CanonicalOutput &) = delete;
    CanonicalOutput &operator=(const CanonicalOutput &) = delete;
    ~CanonicalOutput() { std::free(m_data); }

    /// Room for `count` more bytes; `commit` then says how many were written.
    char *room(std::size_t count)
    {
        if (m_size + count > m_capacity) {
            m_capacity = std::max<std::size_t>({m_capacity * 2, m_size + count, 256});
            char *grown = static_cast<char *>(std::realloc(m_data, m_capacity));
            if (!grown)
                throw std::bad_alloc();
            m_data = grown;
        }
        return m_data + m_size;
    }
    void commit(std::size_t count) noexcept { m_size += count; }
    void append(char c) { *room(1) = c, commit(1); }
    void append(const char *bytes, std::size_t count)
    {
        std::memcpy(room(count), bytes, count);
        commit(count);
    }
    void append(std::string_view text) { append(text.data(), text.size()); }

    const char *data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    void clear() noexcept { m_size = 0; }

    /// Hands what is written to the hash once there is enough of it.
    void drainIntoHash(bool always = false)
    {
        if (!m_hashing || (!always && m_size < drainSize))
            return;
        EVP_DigestUpdate(m_hashing, m_data, m_size);
        m_size = 0;
    }

private:
    static constexpr std::size_t drainSize = 1 << 20;
    EVP_MD_CTX *m_hashing = nullptr;
    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

void appendNumber(CanonicalOutput &out, double value)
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
    std::to_chars_result written;
    // Whole numbers of up to ten digits read the same in "%.10g" as in plain integer form, which is
    // far quicker to write.
    if (std::abs(value) < 1e10 && value == std::trunc(value))
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    else
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
    out.append(buffer, std::size_t(written.ptr - buffer));
}

void appendText(CanonicalOutput &out, QStringView text)
{
    // Plain ASCII without a backslash or quote (most texts) is copied unit by unit.
    const char16_t *units = text.utf16();
    const qsizetype count = text.size();
    char16_t seen = 0;
    bool escapes = false;
    for (qsizetype i = 0; i < count; ++i) {
        seen |= units[i];
        escapes |= units[i] == u'"' || units[i] == u'\\';
    }
    if (seen < 0x80 && !escapes) {
        char *to = out.room(std::size_t(count) + 2);
        to[0] = '"';
        for (qsizetype i = 0; i < count; ++i)
            to[i + 1] = char(units[i]);
        to[count + 1] = '"';
        out.commit(std::size_t(count) + 2);
        return;
    }
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Runs without a backslash or quote go in whole.
    qsizetype from = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '\\' && c != '"')
            continue;
        out.append(utf8.constData() + from, std::size_t(i - from));
        out.append('\\');
        out.append(c);
        from = i + 1;
    }
    out.append(utf8.constData() + from, std::size_t(utf8.size() - from));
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

/// Writes canonical texts, scrubbed on the way when asked (the same text as that of the scrubbed
/// copy, without making the copy). The dictionaries of one document mostly share a few key
/// layouts: for each layout met lately it keeps the key order and the written keys, so that a
/// dictionary of a known layout is neither sorted nor has its keys converted again.
class CanonicalWriter
{
public:
    CanonicalWriter(CanonicalOutput &out, bool scrub)
        : m_out(out)
        , m_scrub(scrub)
    { }

    void write(const TCValue &value)
    {
        switch (value.type()) {
        case TCValueType::Null:
            m_out.append("null");
            return;
        case TCValueType::Boolean:
            m_out.append(value.boolValue() ? "true" : "false");
            return;
        case TCValueType::Integer:
        case TCValueType::Real:
            appendNumber(m_out, value.realValue());
            return;
        case TCValueType::Text:
            appendText(m_out, m_scrub ? scrubbedText(value.textView()) : value.textView());
            return;
        case TCValueType::Data:
            m_out.append("data:");
            m_out.append(ScriptingFingerprint::hash(value.data()).toLatin1().toStdString());
            return;
        case TCValueType::Date: {
            const double seconds = std::floor(value.date().secondsSinceReferenceDate + TCDate::unixEpochOffset);
            m_out.append("date:");
            char buffer[24];
            const std::to_chars_result written
                = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(seconds));
            m_out.append(buffer, std::size_t(written.ptr - buffer));
            return;
        }
        case TCValueType::Array: {
            m_out.append('[');
            bool first = true;
            for (const TCValue &element : value.array()) {
                if (!first)
                    m_out.append(',');
                first = false;
                write(element);
            }
            m_out.append(']');
            return;
        }
        case TCValueType::Dictionary: {
            const TCDictionary &dictionary = value.dictionary();
            Layout &layout = layoutOf(dictionary);
            const TCDictionaryEntry *entries = dictionary.begin();
            // The values' own dictionaries may need layouts of their own: this one stays while they do.
            ++layout.pins;
            m_out.append('{');
            for (std::size_t i = 0; i < layout.order.size(); ++i) {
                if (i)
                    m_out.append(',');
                m_out.append(
                    layout.written.data() + layout.writtenAt[i], layout.writtenAt[i + 1] - layout.writtenAt[i]);
                write(entries[layout.order[i]].value);
            }
            m_out.append('}');
            --layout.pins;
            return;
        }
        }
    }

private:
    struct Layout
    {
        /// The keys in stored order; holding them keeps their texts, so identity stays meaningful.
        std::vector<TCKey> keys;
        /// Stored positions in canonical order, scrubbed keys left out.
        std::vector<std::uint32_t> order;
        /// `"key":` for each position of `order`, one after another.
        CanonicalOutput written;
        std::vector<std::size_t> writtenAt;
        /// Dictionaries being written through this layout: it is not replaced while any is.
        int pins = 0;
    };
    static constexpr std::size_t layoutCount = 8;

    bool matches(const Layout &layout, const TCDictionary &dictionary) const
    {
        if (layout.keys.size() != std::size_t(dictionary.size()))
            return false;
        const TCDictionaryEntry *entries = dictionary.begin();
        for (std::size_t i = 0; i < layout.keys.size(); ++i) {
            if (!entries[i].key.sharesTextWith(layout.keys[i]))
                return false;
        }
        return true;
    }

    Layout &layoutOf(const TCDictionary &dictionary)
    {
        if (!m_layouts)
            m_layouts = std::make_unique<std::array<Layout, layoutCount>>();
        std::array<Layout, layoutCount> &layouts = *m_layouts;
        for (std::size_t i = 0; i < m_used; ++i) {
            const std::size_t at = (m_latest + layoutCount - i) % layoutCount;
            if (matches(layouts[at], dictionary))
                return layouts[at];
        }
        // The oldest layout no dictionary is being written through; past that many levels, one of
        // the level's own.
        Layout *replaced = nullptr;
        for (std::size_t step = 1; step <= layoutCount && !replaced; ++step) {
            const std::size_t at = (m_latest + step) % layoutCount;
            if (layouts[at].pins == 0) {
                m_latest = at;
                m_used = std::min(m_used + 1, layoutCount);
                replaced = &layouts[at];
            }
        }
        for (auto deep = m_deepLayouts.begin(); deep != m_deepLayouts.end() && !replaced; ++deep) {
            if (deep->pins == 0)
                replaced = &*deep;
        }
        if (!replaced)
            replaced = &m_deepLayouts.emplace_back();
        Layout &layout = *replaced;
        layout.keys.clear();
        layout.order.clear();
        for (const TCDictionaryEntry &entry : dictionary) {
            if (!m_scrub || !isScrubbedKey(entry.key.view()))
                layout.order.push_back(std::uint32_t(layout.keys.size()));
            layout.keys.push_back(entry.key);
        }
        std::sort(layout.order.begin(), layout.order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return ScriptKeyLess::compare(layout.keys[a].view(), layout.keys[b].view()) < 0;
        });
        layout.written.clear();
        layout.writtenAt.assign(1, 0);
        for (const std::uint32_t position : layout.order) {
            appendText(layout.written, layout.keys[position].view());
            layout.written.append(':');
            layout.writtenAt.push_back(layout.written.size());
        }
        return layout;
    }

    CanonicalOutput &m_out;
    bool m_scrub;
    // Made at the first dictionary: a scalar written alone needs none.
    std::unique_ptr<std::array<Layout, layoutCount>> m_layouts;
    std::deque<Layout> m_deepLayouts; // a deque: a pinned one stays where it is as others are added
    std::size_t m_latest = 0;
    std::size_t m_used = 0;
};

} // namespace

QByteArray ScriptingFingerprint::canonical(const TCValue &value)
{
    QByteArray out;
    appendCanonical(out, value);
    return out;
}

void ScriptingFingerprint::appendCanonical(QByteArray &out, const TCValue &value)
{
    CanonicalOutput text;
    CanonicalWriter(text, false).write(value);
    out.append(text.data(), qsizetype(text.size()));
}

namespace {

void writeSavedForms(CanonicalOutput &text, const TesselObjectList &objects, bool scrub)
{
    CanonicalWriter writer(text, scrub);
    text.append('[');
    bool first = true;
    for (const TesselObjectPtr &object : objects) {
        if (!first)
            text.append(',');
        first = false;
        writer.write(TCValue(object->xmlDictionary()));
        text.drainIntoHash();
    }
    text.append(']');
}

} // namespace

QByteArray ScriptingFingerprint::savedForms(const TesselObjectList &objects, bool scrub)
{
    CanonicalOutput text;
    writeSavedForms(text, objects, scrub);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString ScriptingFingerprint::savedFormsHash(const TesselObjectList &objects, bool scrub)
{
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> hashing(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!hashing || EVP_DigestInit_ex(hashing.get(), EVP_sha256(), nullptr) != 1)
        return hash(savedForms(objects, scrub));
    CanonicalOutput text(hashing.get());
    writeSavedForms(text, objects, scrub);
    text.drainIntoHash(true);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(hashing.get(), digest, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), qsizetype(size)).toHex());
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
    // libcrypto's SHA-256 uses the processor's hashing instructions: on the texts of a large
    // document it is about ten times quicker than QCryptographicHash.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), std::size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), qsizetype(size)).toHex());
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
