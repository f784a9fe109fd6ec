#pragma once

// Reading the text file a pool file object points to, for every text import: the file is found,
// refused when it is no regular text file of a sensible size, decoded and its line ends made LF.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>

class Function;

/// 256 MiB: the largest input text file.
inline constexpr std::int64_t TOInputTextDefaultCap = 268435456;

/// The bytes as UTF-8: kept when they are valid UTF-8, else read as ISO Latin-1 (one character
/// per byte). A leading byte-order mark is dropped and CR LF and lone CR become LF.
std::string TODecodeInputBytes(const QByteArray &bytes);

/// Whether the text holds nothing but white space and line ends.
bool TOIsBlankText(const std::string &text);

/// The text of the file named by the "filePath" of the input bound to `purpose`, or nothing after
/// an error "<functionName>: <message>" has been reported through the function's context.
/// `fileNameOut` receives the file's name as soon as the path is known. `cap` is the size limit in
/// bytes (tests pass a small one).
std::optional<std::string> TOReadInputText(const Function &function, const QString &purpose,
    const QString &functionName, const QString &expectedWhat, QString *fileNameOut = nullptr,
    std::int64_t cap = TOInputTextDefaultCap);
