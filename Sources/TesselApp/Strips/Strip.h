#pragma once

#include "TesselApp/Document/SessionValueReading.h"
#include "TesselPlayback/CsoundInstrumentID.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <optional>

/// One layer of a timeline strip.
struct StripLayer
{
    QString id;
    QString name;
    QString containerType;
    std::optional<QString> objectID;
    bool hidden = false;
    bool snapXEnabled = false;
    double snapXStep = 0; ///< milliseconds
    bool snapYEnabled = false;
    double snapYStep = 0;

    /// The nine keys in their written order.
    static const QStringList &codingKeys();
    TCValue toValue() const;
    /// Every key except "objectID" is required; a wrong type refuses the layer.
    static std::optional<StripLayer> fromValue(const TCValue &value);
    friend bool operator==(const StripLayer &, const StripLayer &) = default;
};

/// One timeline strip with its layers and per-player overrides.
struct Strip
{
    using ValueRange = SessionValueReading::ValueRange;

    /// The heights the strip's handle allows; reading clamps to them, and a height that is not
    /// finite reads as the pane's base strip height.
    static constexpr double minimumHeight = 60;
    static constexpr double maximumHeight = 600;
    static constexpr double fallbackHeight = 264;

    QString id;
    QString name;
    QList<StripLayer> layers;
    std::optional<QString> activeLayerID;
    double height = 0;
    std::optional<ValueRange> valueWindow;
    std::optional<ValueRange> clampRange;
    bool showGrid = false;
    std::optional<QString> flexParameterKey;
    std::optional<bool> flipsValueAxis;
    std::optional<QString> playerKind;
    bool muted = false;
    bool solo = false;
    std::optional<QString> audioFileNameOverride;
    std::optional<QString> videoFileNameOverride;
    std::optional<qint64> midiChannelOverride;
    std::optional<QString> midiMessageOverride;
    std::optional<qint64> ctlIdOverride;
    std::optional<QString> midiValueSourceOverride;
    std::optional<QString> oscIPAddressOverride;
    std::optional<qint64> oscPortOverride;
    std::optional<QString> oscAddressOverride;
    std::optional<QString> oscValueSourceOverride;
    std::optional<QString> dmxTransportOverride;
    std::optional<QString> dmxSerialDeviceOverride;
    std::optional<QString> dmxIPAddressOverride;
    std::optional<qint64> dmxPortOverride;
    std::optional<qint64> dmxUniverseOverride;
    std::optional<qint64> dmxChannelOverride;
    std::optional<QString> dmxValueSourceOverride;
    std::optional<QString> shellKindOverride;
    std::optional<QString> shellCommandOverride;
    std::optional<QString> shellValueSourceOverride;
    std::optional<CsoundInstrumentID> csoundInstrumentOverride;
    std::optional<qint64> csoundInstrumentGroup;

    /// The 35 keys in their written order.
    static const QStringList &codingKeys();
    TCValue toValue() const;
    /// Requires "id", "name", "layers", "height", "showGrid", "muted", "solo"; no defaults.
    static std::optional<Strip> fromValue(const TCValue &value);
    friend bool operator==(const Strip &, const Strip &) = default;
};

Q_DECLARE_METATYPE(StripLayer)
Q_DECLARE_METATYPE(Strip)
