#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringConverter>

#include <optional>

class TesselDocument;

/// Reads a file the pool names for showing as text, and writes an edited text back in place.
class TextFileEditing
{
public:
    /// What reading a file gave.
    struct Viewing
    {
        enum class Kind { Text, Missing, Unreadable };

        static Viewing ofText(QString text, QStringConverter::Encoding encoding, bool complete)
        {
            return {Kind::Text, std::move(text), encoding, complete};
        }
        static Viewing missing() { return {Kind::Missing, {}, QStringConverter::Utf8, false}; }
        static Viewing unreadable() { return {Kind::Unreadable, {}, QStringConverter::Utf8, false}; }

        Kind kind = Kind::Unreadable;
        /// For text: what to show, the note of a cut read included.
        QString text;
        /// For text: UTF-8 or ISO Latin-1, whichever decoded the bytes.
        QStringConverter::Encoding encoding = QStringConverter::Utf8;
        /// For text: the whole file was read.
        bool complete = false;

        friend bool operator==(const Viewing &a, const Viewing &b)
        {
            if (a.kind != b.kind)
                return false;
            return a.kind != Kind::Text || (a.text == b.text && a.encoding == b.encoding && a.complete == b.complete);
        }
    };

    /// At most `limit` bytes of the regular file at `path`, decoded as UTF-8 (a read cut inside a
    /// character drops the broken tail) or else as ISO Latin-1; a cut read ends with a note of how
    /// much is shown. Anything but a regular file is unreadable, so a fifo or a device never blocks.
    static Viewing view(const QString &path, qint64 limit);
    /// Replaces the file with `text` in `encoding`, atomically; nothing on success, else the
    /// message to show. A text the encoding cannot hold is refused and the file stays unchanged.
    static std::optional<QString> write(const QString &text, const QString &path, QStringConverter::Encoding encoding);
};

/// Opens a text or data file object in the code editor: text files editable and saved in place,
/// data files and files cut at the limit read-only. Never changes the pool object.
class PoolFileViewer
{
public:
    /// The read limit: 2 MiB.
    static constexpr qint64 readLimit = 2'097'152;

    /// The object types that can be opened: {"TextFile", "DataFile"}.
    static const QSet<QString> &fileTypes();

    /// Shows the file at `path` (the object's "filePath") titled `name` through the installed code
    /// editor; a missing or unreadable file sets the document's error message instead.
    static void open(const QString &path, const QString &name, const QString &type, TesselDocument &document);
};
