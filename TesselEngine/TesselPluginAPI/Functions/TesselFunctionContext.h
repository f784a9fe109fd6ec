#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// Everything a function needs from its host while it performs: new objects, progress, errors and
/// notices, and (optionally) output locations and timeline offsets. Functions hold their context
/// weakly; hosts hold it in a shared_ptr until perform has returned. Called on the thread the
/// function performs on.
///
/// The declaration order of the virtuals is part of the plug-in ABI: append only.
class TESSEL_PLUGIN_API TesselFunctionContext
{
public:
    virtual ~TesselFunctionContext();

    /// A new, empty object of the named kind, in no tree.
    virtual TesselObjectPtr makeObjectOfType(const QString &type) = 0;
    /// `fraction` from 0 to 1; `task` names the phase and may be null.
    virtual void reportProgress(double fraction, const QString &task) = 0;
    virtual void reportIndeterminateTask(const QString &task) = 0;
    virtual void endProgress() = 0;
    virtual void reportError(const QString &message) = 0;
    virtual void reportNotice(const QString &message) = 0;

    // Optional operations: std::nullopt means the context does not implement them.

    /// The path of the file to write for a file-name extension (without the dot). An engaged but
    /// null or empty path means the user declined: the function writes nothing.
    virtual std::optional<QString> requestOutputFileOfType(const QString &extension);
    /// The same for a folder.
    virtual std::optional<QString> requestOutputDirectory();
    /// The start, in seconds on the timeline, of the object bound to that purpose. Callers use 0
    /// when the context does not implement it.
    virtual std::optional<double> timelineOffsetForInputPurpose(const QString &purpose);
};

/// The library's minimal context: collects errors and notices, answers file requests with preset
/// paths and makes objects from the one-entry dictionary form. For one thread; never clears its
/// lists.
class TESSEL_PLUGIN_API TesselBasicFunctionContext : public TesselFunctionContext
{
public:
    TesselBasicFunctionContext();
    ~TesselBasicFunctionContext() override;

    /// The object read from {"type": type}; a null type means "TesselObject", and a name that is no
    /// object kind gives a plain TesselObject that keeps the name as its "type" value.
    TesselObjectPtr makeObjectOfType(const QString &type) override;
    void reportProgress(double fraction, const QString &task) override;
    void reportIndeterminateTask(const QString &task) override;
    void endProgress() override;
    /// A null message is ignored.
    void reportError(const QString &message) override;
    /// A null message is ignored.
    void reportNotice(const QString &message) override;
    /// The stub file path whatever the extension (it may be null).
    std::optional<QString> requestOutputFileOfType(const QString &extension) override;
    std::optional<QString> requestOutputDirectory() override;
    // timelineOffsetForInputPurpose is deliberately not implemented.

    /// Snapshots, in the order reported.
    QStringList reportedErrors() const { return m_errors; }
    QStringList reportedNotices() const { return m_notices; }

    /// File paths (null when none).
    QString stubOutputFileURL() const { return m_stubOutputFileURL; }
    void setStubOutputFileURL(const QString &path) { m_stubOutputFileURL = path; }
    QString stubOutputDirectoryURL() const { return m_stubOutputDirectoryURL; }
    void setStubOutputDirectoryURL(const QString &path) { m_stubOutputDirectoryURL = path; }

private:
    QStringList m_errors;
    QStringList m_notices;
    QString m_stubOutputFileURL;
    QString m_stubOutputDirectoryURL;
};
