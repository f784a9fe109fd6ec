#pragma once

#include <Windows/TesselKitSettings.h>

/// The kit's remembered window frames (as data) and switches (as booleans), kept in the standard
/// settings store.
class UserDefaultsKitSettings final : public TesselKitSettings
{
public:
    std::optional<QByteArray> data(const QString &key) const override;
    void setData(const QString &key, const QByteArray &value) override;
    std::optional<bool> boolean(const QString &key) const override;
    void setBoolean(const QString &key, bool value) override;
};
