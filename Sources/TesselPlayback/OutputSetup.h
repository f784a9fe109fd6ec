#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

/// How a document's sound is laid out: its internal channels (the positions 1 … n of a panning
/// line, or a loudspeaker ring), whether they form a ring, and the device output each channel is
/// routed to. A pure value; the line geometry here is the one panning uses.
struct OutputSetup
{
    /// The output-setup sheet's range; more would make every panned event mix that many channels.
    static constexpr qint64 maximumChannels = 64;

    qint64 channels = 2;
    bool ring = true;
    /// 1-based device output per internal channel; absent routes every channel to its own number.
    std::optional<QList<qint64>> routing;

    OutputSetup() = default;
    /// Channels clamped to 1 … maximumChannels; the routing is kept as given.
    OutputSetup(qint64 channels, bool ring, std::optional<QList<qint64>> routing = std::nullopt);

    /// 2 channels, ring set, no routing: the setup of a new document.
    static OutputSetup standard() { return OutputSetup{}; }

    qint64 channelCount() const { return channels < 1 ? 1 : channels; }
    /// A ring only counts from 3 channels on.
    bool isRing() const { return channels > 2 && ring; }
    /// The centre of the line.
    double middle() const { return (static_cast<double>(channelCount()) + 1) / 2; }
    /// The 1-based device output of every internal channel.
    QList<qint64> routedOutputs() const;
    bool isRoutedInOrder() const;
    /// The device output of a 1-based internal channel.
    qint64 output(qint64 channel) const;

    /// A copy with the routing normalised to the channel count (missing or non-positive entries
    /// route to the channel's own number), absent when that is in order.
    OutputSetup withRouting(const QList<qint64> &routing) const;
    /// A copy with `count` channels (clamped); channels that existed keep their routed outputs.
    OutputSetup resized(qint64 count) const;
    /// For even n ≥ 4: up the even outputs and back down the odd ones (1, 2, 4, …, n, n−1, …, 3).
    static std::optional<QList<qint64>> pairsFrontToRear(qint64 channels);

    /// The distance between neighbouring source channels when none is given.
    double defaultSpread(qint64 sourceChannels) const;
    /// Where a source of `sourceChannels` channels sits: its centre, kept so the image fits on the
    /// line, and how far the pan lies beyond that (−1 … 1, positive towards the last channel).
    struct LineImage
    {
        double centre = 0;
        double balance = 0;
        friend bool operator==(const LineImage &, const LineImage &) = default;
    };
    LineImage lineImage(qint64 sourceChannels, double pan, double spread) const;
    /// The line position of 0-based source channel `channel` of `sourceChannels`.
    double position(qint64 channel, qint64 sourceChannels, double pan, std::optional<double> spread) const;
    /// How much (0 … 1) that source channel fades when the source is pushed against an edge.
    double balanceFade(qint64 channel, qint64 sourceChannels, double pan, std::optional<double> spread) const;

    /// Device output d → the 0-based internal channel feeding it, −1 for none; channels at or
    /// beyond the device's width are never mapped, and a later channel on the same output wins.
    std::vector<int> deviceChannelMap(qint64 deviceChannels) const;
    /// Ascending 1-based internal channels that reach no device output.
    QList<qint64> unheardChannels(qint64 deviceChannels) const;
    std::optional<QString> unheardChannelsWarning(qint64 deviceChannels) const;
    QStringList routingWarnings(qint64 deviceChannels) const;

    TCValue toValue() const;
    /// Requires "channels" (integer) and "ring" (flag); "routing" must be a list of integers.
    /// The channel count read is clamped like the constructor's.
    static std::optional<OutputSetup> fromValue(const TCValue &value);
    friend bool operator==(const OutputSetup &, const OutputSetup &) = default;
};

Q_DECLARE_METATYPE(OutputSetup)
