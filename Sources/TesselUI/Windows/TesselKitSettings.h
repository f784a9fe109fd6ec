#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

/// Data the kit keeps across launches (window frames, column switches), read and written under a key. The kit
/// cannot reach the application's store, so the application installs one over it; until then an
/// in-memory store serves.
class TesselKitSettings
{
public:
    virtual ~TesselKitSettings() = default;

    virtual std::optional<QByteArray> data(const QString &key) const = 0;
    virtual void setData(const QString &key, const QByteArray &value) = 0;
    /// Switches, kept as property-list booleans; none when unset or not a boolean.
    virtual std::optional<bool> boolean(const QString &key) const = 0;
    virtual void setBoolean(const QString &key, bool value) = 0;

    /// The installed store. Main thread only.
    static TesselKitSettings &installed();
    /// Replaces the installed store; null restores a fresh in-memory one.
    static void install(std::shared_ptr<TesselKitSettings> settings);
    /// A store that keeps its data in memory only.
    static std::shared_ptr<TesselKitSettings> inMemory();
};
