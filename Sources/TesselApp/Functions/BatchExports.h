#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

/// The export folder of one batch run and the safe, unique names it hands out in it. The folder is
/// asked for once, at the first request; every later request gets a free name derived from the
/// item being run. Main thread only.
class BatchExports
{
public:
    using FolderQuestion = std::function<std::optional<QString>()>;

    explicit BatchExports(FolderQuestion askForFolder);

    /// A fresh file location in the export folder (not created); none without a folder.
    std::optional<QString> file(const QString &pathExtension);
    /// A new folder for the current item inside the export folder; none without a folder or when
    /// it cannot be made.
    std::optional<QString> subfolder();

    /// "/" and ":" become "-", control characters go, spaces and leading dots are trimmed, and the
    /// stem is cut to at most 200 bytes of UTF-8 at a character boundary (a Linux name holds 255);
    /// "untitled" when nothing is left.
    static QString safeFileStem(const QString &text);
    /// The stem of `object` with the extension, numbered " 2", " 3", … before the extension while taken.
    static QString freeFileName(
        const QString &object, const QString &pathExtension, const std::function<bool(const QString &)> &isTaken);

    /// One handed-out location: the item current then, whether it is a folder, and where.
    struct Given
    {
        QString object;
        bool isFolder = false;
        QString path;
    };

    /// The name of the item being run; the batch sets it before each item.
    QString object;
    bool asked() const { return m_asked; }
    bool cancelled() const { return m_cancelled; }
    const std::optional<QString> &folder() const { return m_folder; }
    const QList<Given> &given() const { return m_given; }

private:
    bool askIfNeeded();
    QString nextURL(const QString &pathExtension);

    FolderQuestion m_askForFolder;
    bool m_asked = false;
    bool m_cancelled = false;
    QSet<QString> m_taken;
    std::optional<QString> m_folder;
    QList<Given> m_given;
};
