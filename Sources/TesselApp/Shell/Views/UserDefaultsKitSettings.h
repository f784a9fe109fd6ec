#pragma once

#include <Windows/TesselKitSettings.h>

/// The kit's remembered window frames, kept in the standard settings store as data.
class UserDefaultsKitSettings final : public TesselKitSettings
{
public:
    std::optional<QByteArray> data(const QString &key) const override;
    void setData(const QString &key, const QByteArray &value) override;
};
