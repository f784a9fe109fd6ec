#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>

#include <optional>

/// How playback reaches the outputs: channel count, ring flag and an optional channel routing.
struct OutputSetup
{
    qint64 channels = 2;
    bool ring = true;
    std::optional<QList<qint64>> routing;

    /// 2 channels, ring set, no routing: the setup of a new document.
    static OutputSetup standard() { return OutputSetup{}; }

    TCValue toValue() const;
    /// Requires "channels" (integer) and "ring" (flag); "routing" must be a list of integers.
    static std::optional<OutputSetup> fromValue(const TCValue &value);
    friend bool operator==(const OutputSetup &, const OutputSetup &) = default;
};

Q_DECLARE_METATYPE(OutputSetup)
