#pragma once

#include <QtCore/QString>

/// A file written as "<destination>.partial" beside its destination and renamed into place only on
/// success. Until `commit`, the destination is untouched; a writer that gives up (or throws) leaves
/// nothing behind, since the partial file goes with this object.
class PartialFile
{
public:
    explicit PartialFile(QString destination);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    /// Where to write; any stale file of that name was removed.
    const QString &path() const { return m_partial; }
    const QString &destination() const { return m_destination; }
    /// Syncs the written file and renames it over the destination. False with `reason` set (the
    /// system's text) when that fails; the partial file is then removed.
    bool commit(QString *reason = nullptr);
    /// Removes the partial file now.
    void discard();

private:
    QString m_destination;
    QString m_partial;
    bool m_done = false;
};
