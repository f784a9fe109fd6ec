/*
 * Turns a file chosen in the pool into UTF-8 text that the parsers can split at LF, or reports why
 * it can't. The checks run from cheap to costly: path, file status, kind and size first, then the
 * read, then the content. Decoding follows the test for zero bytes, and the blank test follows
 * decoding because it steps through valid UTF-8. Each refusal reports one error and ends the read
 * with nothing.
 */
#include "TesselPlugins/TextImports/TesselInputText.h"

#include <TesselCore/TCFiles.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QChar>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUtf8StringView>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Without a context the message is dropped silently. The texts go into one arg call, so a "%2"
// inside a file name is not taken for a placeholder.
void report(const Function &function, const QString &functionName, const QString &message)
{
    if (const auto context = function.context())
        context->reportError(QStringLiteral("%1: %2").arg(functionName, message));
}

// One code point of valid UTF-8 at `i`; advances `i` past it.
char32_t decodeAt(const std::string &text, std::size_t &i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // The lead byte gives the length, and the mask strips its marker bits. For C3 A9 the length is
    // 2, the lead leaves 3, and 3 << 6 | 0x29 makes 0xE9.
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
        code = (code << 6) | (byte(i + std::size_t(k)) & 0x3F);
    i += std::size_t(length);
    return code;
}

} // namespace

std::string TODecodeInputBytes(const QByteArray &bytes)
{
    std::string text;
    // The choice holds for the whole file: a single invalid sequence makes every byte read as
    // Latin-1, so a proper two-byte character elsewhere in it becomes two characters.
    const bool utf8 = QUtf8StringView(bytes).isValidUtf8();
    if (utf8) {
        text.assign(bytes.constData(), std::size_t(bytes.size()));
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
    } else {
        text.reserve(std::size_t(bytes.size()) + std::size_t(bytes.size()) / 4);
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                text.push_back(c);
            } else {
                // A Latin-1 byte equals its code point, and those from 0x80 up need two bytes in
                // UTF-8: E9 becomes C3 A9.
                text.push_back(char(0xC0 | (u >> 6)));
                text.push_back(char(0x80 | (u & 0x3F)));
            }
        }
    }
    // CR LF and lone CR become LF, in place.
    std::size_t out = 0;
    // `out` can't run ahead of i, since each step reads one or two bytes and writes one, so no
    // unread byte is overwritten. "a\r\nb\rc" becomes "a\nb\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

// Empty text counts as blank, which also covers a file holding just a byte-order mark. Testing
// code points instead of bytes lets Unicode spaces such as U+00A0 count too.
bool TOIsBlankText(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = decodeAt(text, i);
        if (!QChar::isSpace(code))
            return false;
    }
    return true;
}

std::optional<std::string> TOReadInputText(const Function &function, const QString &purpose,
    const QString &functionName, const QString &expectedWhat, QString *fileNameOut, std::int64_t cap)
{
    const TesselObjectPtr object = function.objectForPurpose(purpose);
    // A missing object and an object without a text path end in the same message.
    const TCValue pathValue = object ? object->valueForKey(u"filePath") : TCValue();
    if (!pathValue.isText() || pathValue.textView().isEmpty()) {
        report(function, functionName, QStringLiteral("needs a file from the pool: %1.").arg(expectedWhat));
        return std::nullopt;
    }
    const QString path = pathValue.text();
    const QString name = QFileInfo(path).fileName();
    if (fileNameOut)
        *fileNameOut = name;

    // stat, never open, before the checks: opening a device or a fifo may block or do something.
    struct stat status
    { };
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &status) != 0) {
        // errno is saved at once, because the calls that build the message may change it.
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            report(
                function, functionName, QStringLiteral("\"%1\" is not where the pool says it is: %2.").arg(name, path));
        } else {
            const QString reason = QString::fromLocal8Bit(std::strerror(code));
            report(function, functionName,
                QStringLiteral("cannot read \"%1\": %2").arg(name, reason.isEmpty() ? QStringLiteral("?") : reason));
        }
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        report(function, functionName, QStringLiteral("\"%1\" is a folder, not %2.").arg(name, expectedWhat));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        report(function, functionName, QStringLiteral("\"%1\" is a device or pipe, not %2.").arg(name, expectedWhat));
        return std::nullopt;
    }
    // A file of exactly `cap` bytes passes. The message shows whole units of 1048576 bytes, so
    // 300000000 bytes read as 286 MB.
    if (std::int64_t(status.st_size) > cap) {
        report(function, functionName,
            QStringLiteral("\"%1\" is too large (%2 MB) to be %3.")
                .arg(name, QString::number(quint64(status.st_size) / 1048576ull), expectedWhat));
        return std::nullopt;
    }
    QByteArray bytes;
    TesselError error;
    // The cap is handed on as well, since the file may have changed after stat looked at it.
    if (!TCReadRegularFile(path, cap, &bytes, &error)) {
        const QString reason = error.message();
        report(function, functionName,
            QStringLiteral("cannot read \"%1\": %2").arg(name, reason.isEmpty() ? QStringLiteral("?") : reason));
        return std::nullopt;
    }
    // A zero byte is valid UTF-8, so decoding would let it through. UTF-16 text with ASCII letters
    // contains zero bytes and is refused here too.
    if (bytes.contains('\0')) {
        report(function, functionName, QStringLiteral("\"%1\" is a binary file, not %2.").arg(name, expectedWhat));
        return std::nullopt;
    }
    std::string text = TODecodeInputBytes(bytes);
    // Lets go of the raw bytes, which are no longer needed beside the decoded text.
    bytes = QByteArray();
    if (TOIsBlankText(text)) {
        report(function, functionName, QStringLiteral("\"%1\" is empty, not %2.").arg(name, expectedWhat));
        return std::nullopt;
    }
    return text;
}
