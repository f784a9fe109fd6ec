/*
 * Holds the installed settings store behind one static pointer, which starts as an in-memory store
 * and returns to a new, empty one when `install` gets null. That store keeps data and switches in
 * two separate tables, so a key written as data still reads as unset when asked for as a boolean.
 */
#include "Windows/TesselKitSettings.h"

#include <QtCore/QHash>

namespace {
class InMemorySettings final : public TesselKitSettings
{
public:
    std::optional<QByteArray> data(const QString &key) const override
    {
        const auto found = m_values.constFind(key);
        if (found == m_values.constEnd())
            return std::nullopt;
        return *found;
    }
    void setData(const QString &key, const QByteArray &value) override { m_values.insert(key, value); }
    std::optional<bool> boolean(const QString &key) const override
    {
        const auto found = m_switches.constFind(key);
        if (found == m_switches.constEnd())
            return std::nullopt;
        return *found;
    }
    void setBoolean(const QString &key, bool value) override { m_switches.insert(key, value); }

private:
    QHash<QString, QByteArray> m_values;
    QHash<QString, bool> m_switches;
};

std::shared_ptr<TesselKitSettings> &current()
{
    static std::shared_ptr<TesselKitSettings> settings = TesselKitSettings::inMemory();
    return settings;
}
} // namespace

TesselKitSettings &TesselKitSettings::installed()
{
    return *current();
}

void TesselKitSettings::install(std::shared_ptr<TesselKitSettings> settings)
{
    // Drops this file's hold on the earlier store, so a reference obtained from `installed()`
    // should not be kept across an install.
    current() = settings ? std::move(settings) : inMemory();
}

std::shared_ptr<TesselKitSettings> TesselKitSettings::inMemory()
{
    return std::make_shared<InMemorySettings>();
}
