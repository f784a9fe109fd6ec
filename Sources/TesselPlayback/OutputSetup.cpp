/*
 * Turns a channel layout into routing lists, panning geometry, device maps, warnings and a
 * storable record. Routing entries are 1-based, and a missing or non-positive one falls back to
 * the channel's own number wherever outputs are worked out, so a stored list may be shorter or
 * longer than the channel count. The panning functions build on `lineImage`, which keeps a
 * source's image on the line and reports the excess as a balance. The map and both warning
 * functions start from the same routed outputs, so a change to one rule has to be carried through
 * to the others.
 */
#include "TesselPlayback/OutputSetup.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

qint64 clampedChannels(qint64 channels)
{
    return std::clamp<qint64>(channels, 1, OutputSetup::maximumChannels);
}

bool readInteger(const TCValue &value, qint64 &out)
{
    // Integers held as unsigned are refused too, and `out` is then left untouched.
    if (!value.isInteger() || value.isUnsignedInteger())
        return false;
    out = value.integerValue();
    return true;
}

QString joined(const QList<qint64> &numbers, qsizetype count)
{
    QStringList parts;
    for (qsizetype i = 0; i < count; ++i)
        parts.append(QString::number(numbers[i]));
    return parts.join(QStringLiteral(", "));
}

} // namespace

OutputSetup::OutputSetup(qint64 channels, bool ring, std::optional<QList<qint64>> routing)
    : channels(clampedChannels(channels))
    , ring(ring)
    , routing(std::move(routing))
{ }

QList<qint64> OutputSetup::routedOutputs() const
{
    const qint64 n = channelCount();
    QList<qint64> outputs;
    outputs.reserve(n);
    for (qint64 i = 1; i <= n; ++i) {
        qint64 output = i;
        // The fallback works entry by entry: three channels with the routing 3, 0 go to outputs 3,
        // 2 and 3.
        if (routing && i <= routing->size() && (*routing)[i - 1] > 0)
            output = (*routing)[i - 1];
        outputs.append(output);
    }
    return outputs;
}

bool OutputSetup::isRoutedInOrder() const
{
    const QList<qint64> outputs = routedOutputs();
    for (qsizetype i = 0; i < outputs.size(); ++i)
        if (outputs[i] != i + 1)
            return false;
    return true;
}

qint64 OutputSetup::output(qint64 channel) const
{
    // A channel outside the list is returned unchanged; it is not checked against the channel
    // count.
    if (!routing || channel < 1 || channel > routing->size())
        return channel;
    const qint64 entry = (*routing)[channel - 1];
    return entry > 0 ? entry : channel;
}

OutputSetup OutputSetup::withRouting(const QList<qint64> &list) const
{
    const qint64 n = channelCount();
    QList<qint64> normalised;
    normalised.reserve(n);
    bool inOrder = true;
    for (qint64 i = 1; i <= n; ++i) {
        const qint64 entry = (i <= list.size() && list[i - 1] > 0) ? list[i - 1] : i;
        inOrder = inOrder && entry == i;
        normalised.append(entry);
    }
    OutputSetup copy = *this;
    // Storing an in-order list as no routing makes the copy compare equal to a setup that never
    // had one.
    copy.routing = inOrder ? std::nullopt : std::optional<QList<qint64>>(std::move(normalised));
    return copy;
}

OutputSetup OutputSetup::resized(qint64 count) const
{
    const qint64 n = clampedChannels(count);
    const qint64 old = channelCount();
    QList<qint64> list;
    list.reserve(n);
    // Four channels routed 4, 3, 2, 1 become 4, 3, 2, 1, 5, 6 when resized to six, and 4, 3 when
    // resized to two.
    for (qint64 i = 1; i <= n; ++i) {
        if (i <= old && routing && i <= routing->size() && (*routing)[i - 1] > 0)
            list.append((*routing)[i - 1]);
        else
            list.append(i);
    }
    OutputSetup copy(n, ring, std::nullopt);
    return copy.withRouting(list);
}

std::optional<QList<qint64>> OutputSetup::pairsFrontToRear(qint64 channels)
{
    if (channels < 4 || channels % 2 != 0)
        return std::nullopt;
    // Six channels give 1, 2, 4, 6, 5, 3.
    QList<qint64> list{1};
    for (qint64 output = 2; output <= channels; output += 2)
        list.append(output);
    for (qint64 output = channels - 1; output >= 3; output -= 2)
        list.append(output);
    return list;
}

double OutputSetup::defaultSpread(qint64 sourceChannels) const
{
    if (sourceChannels < 2)
        return 0;
    const double n = static_cast<double>(channelCount());
    const double b = static_cast<double>(sourceChannels);
    // A ring of n positions has n gaps, because the last meets the first, while a line has n − 1.
    // Eight source channels on a ring of four are 0.5 apart; five on a line of two are 0.25 apart.
    if (isRing())
        return std::min(n / b, 1.0);
    return std::min((n - 1) / (b - 1), 1.0);
}

OutputSetup::LineImage OutputSetup::lineImage(qint64 sourceChannels, double pan, double spread) const
{
    const double n = static_cast<double>(channelCount());
    const double m = middle();
    if (!std::isfinite(pan))
        return {m, 0};
    // Half the width of the image. With 8 channels, a 3-channel source and spread 1 it is 1, so
    // the centre may move from 2 to 7; a pan of 7.5 gives centre 7 and balance 0.5.
    const double h = std::abs(spread) * (static_cast<double>(sourceChannels) - 1) / 2;
    // An image wider than the line would put the lower limit above the upper one; bounding both by
    // the middle pins such an image to the centre.
    const double low = std::min(m, h + 1);
    const double high = std::max(m, n - h);
    if (pan > high) {
        const double r = n - high;
        // With a width of 0 the limit is the end of the line itself, which leaves no range to
        // divide by, so the balance stays 0.
        return {high, r <= 0 ? 0 : std::min(1.0, (pan - high) / r)};
    }
    if (pan < low) {
        const double r = low - 1;
        return {low, r <= 0 ? 0 : -std::min(1.0, (low - pan) / r)};
    }
    return {pan, 0};
}

double OutputSetup::position(qint64 channel, qint64 sourceChannels, double pan, std::optional<double> spread) const
{
    if (sourceChannels < 2)
        return pan;
    const double s = spread.value_or(defaultSpread(sourceChannels));
    // On a ring the pan is used as it is, and the result is not wrapped into 1 … n.
    const double centre = isRing() ? pan : lineImage(sourceChannels, pan, s).centre;
    // A stereo source at pan 3 with spread 1 lands on 2.5 and 3.5.
    return centre + (static_cast<double>(channel) - (static_cast<double>(sourceChannels) - 1) / 2) * s;
}

double OutputSetup::balanceFade(qint64 channel, qint64 sourceChannels, double pan, std::optional<double> spread) const
{
    if (sourceChannels < 2 || channels < 2 || isRing())
        return 0;
    const double b = static_cast<double>(sourceChannels);
    const double s = spread.value_or(std::min((static_cast<double>(channels) - 1) / (b - 1), 1.0));
    const double half = (b - 1) / 2;
    // Zero width, or a NaN spread, leaves no sides to fade and would spoil the division below.
    const double width = half * std::abs(s);
    if (!(width > 0))
        return 0;
    const double beta = lineImage(sourceChannels, pan, s).balance;
    // Places the channel between −1 and 1 across the image; a negative spread swaps the sides. For
    // stereo with spread 1 and balance 0.5, channel 0 lies at −1 and fades by 0.5, while channel 1
    // does not fade.
    const double x = (static_cast<double>(channel) - half) * s / width;
    if (beta > 0)
        return beta * std::max(0.0, -x);
    return std::abs(beta) * std::max(0.0, x);
}

std::vector<int> OutputSetup::deviceChannelMap(qint64 deviceChannels) const
{
    if (deviceChannels <= 0)
        return {};
    std::vector<int> map(static_cast<std::size_t>(deviceChannels));
    // Outputs beyond the internal channel count start out mapped to their own index, and the lower
    // ones to none. Two channels routed to 3 and 4 on a four-output device turn −1, −1, 2, 3 into
    // −1, −1, 0, 1.
    for (qint64 d = 0; d < deviceChannels; ++d)
        map[static_cast<std::size_t>(d)] = d < channelCount() ? -1 : static_cast<int>(d);
    const QList<qint64> outputs = routedOutputs();
    // Ascending order is what lets a later channel overwrite an earlier one on the same output.
    for (qint64 i = 0; i < outputs.size() && i < deviceChannels; ++i) {
        const qint64 o = outputs[i];
        if (o >= 1 && o <= deviceChannels)
            map[static_cast<std::size_t>(o - 1)] = static_cast<int>(i);
    }
    return map;
}

QList<qint64> OutputSetup::unheardChannels(qint64 deviceChannels) const
{
    QList<qint64> unheard;
    if (deviceChannels <= 0)
        return unheard;
    // Applies the same two limits as `deviceChannelMap`. A channel that loses its output to a
    // later one is not listed here; `routingWarnings` reports it.
    for (qint64 i = 1; i <= channelCount(); ++i)
        if (i > deviceChannels || output(i) > deviceChannels)
            unheard.append(i);
    return unheard;
}

std::optional<QString> OutputSetup::unheardChannelsWarning(qint64 deviceChannels) const
{
    if (deviceChannels < 1)
        return std::nullopt;
    const qint64 n = channelCount();
    if (isRoutedInOrder()) {
        if (deviceChannels >= n)
            return std::nullopt;
        QString text
            = QStringLiteral("This document is set up for %1 internal channels; the output device has %2 output "
                             "channels. ")
                  .arg(n)
                  .arg(deviceChannels);
        // In-order routing loses one run at the end: 8 channels on 6 outputs name 7–8, and on 7
        // outputs just 8.
        if (n == deviceChannels + 1)
            text += QStringLiteral("Internal channel %1 is").arg(n);
        else
            text += QStringLiteral("Internal channels %1\u2013%2 are").arg(deviceChannels + 1).arg(n);
        return text + QStringLiteral(" not heard.");
    }
    const QList<qint64> unheard = unheardChannels(deviceChannels);
    if (unheard.isEmpty())
        return std::nullopt;
    QString text = QStringLiteral("The output device has %1 output channels. ").arg(deviceChannels);
    text += unheard.size() == 1 ? QStringLiteral("Internal channel ") : QStringLiteral("Internal channels ");
    text += joined(unheard, unheard.size());
    text += unheard.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are");
    return text + QStringLiteral(" not heard.");
}

QStringList OutputSetup::routingWarnings(qint64 deviceChannels) const
{
    QStringList warnings;
    if (const std::optional<QString> unheard = unheardChannelsWarning(deviceChannels))
        warnings.append(*unheard);
    // The sorted map yields warnings by ascending output, and each list ascends too, so its last
    // entry is the channel that `deviceChannelMap` keeps.
    std::map<qint64, QList<qint64>> byOutput;
    const QList<qint64> outputs = routedOutputs();
    for (qsizetype i = 0; i < outputs.size(); ++i)
        byOutput[outputs[i]].append(i + 1);
    for (const auto &[output, list] : byOutput) {
        if (list.size() < 2)
            continue;
        const qint64 last = list.back();
        warnings.append(QStringLiteral("Internal channels %1 and %2 %3 to output channel %4; only internal channel %5 "
                                       "is heard there.")
                            .arg(joined(list, list.size() - 1))
                            .arg(last)
                            .arg(list.size() == 2 ? QStringLiteral("both go") : QStringLiteral("all go"))
                            .arg(output)
                            .arg(last));
    }
    return warnings;
}

TCValue OutputSetup::toValue() const
{
    TCDictionary record;
    record.insert(TCKey("channels"), TCValue(static_cast<long long>(channels)));
    record.insert(TCKey("ring"), TCValue(ring));
    // The key is left out when there is no routing, which `fromValue` reads back as absent.
    if (routing) {
        TCArray list;
        for (const qint64 channel : *routing)
            list.append(TCValue(static_cast<long long>(channel)));
        record.insert(TCKey("routing"), TCValue(std::move(list)));
    }
    return TCValue(std::move(record));
}

std::optional<OutputSetup> OutputSetup::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &record = value.dictionary();
    const TCValue *channelsValue = record.find(u"channels");
    const TCValue *ringValue = record.find(u"ring");
    qint64 count = 0;
    if (channelsValue == nullptr || !readInteger(*channelsValue, count) || ringValue == nullptr
        || !ringValue->isBoolean())
        return std::nullopt;
    OutputSetup setup(count, ringValue->boolValue());
    if (const TCValue *routing = record.find(u"routing")) {
        if (!routing->isArray())
            return std::nullopt;
        QList<qint64> outputs;
        for (const TCValue &channel : routing->array()) {
            qint64 number = 0;
            if (!readInteger(channel, number))
                return std::nullopt;
            outputs.append(number);
        }
        // The list is kept as read, without normalising, so its length may differ from the clamped
        // channel count.
        setup.routing = std::move(outputs);
    }
    return setup;
}
