#pragma once

#include "TesselApp/Spectral/FFTEditorSelection.h"
#include "TesselApp/Spectral/FFTJSON.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <vector>

/// A named selection; the editor keeps a list of them in the FFT object.
struct FFTSavedSelection
{
    QString name;
    FFTEditorSelection selection;

    /// {"name": …, "selection": …}
    void encode(FFTJSON::Writer &writer) const;
    QByteArray toJSON() const;
    /// Both members are required.
    static std::optional<FFTSavedSelection> decode(const FFTJSON::Value &value, QString *error);
    static std::optional<FFTSavedSelection> fromJSON(const QByteArray &json, QString *error);
    /// A JSON array of saved selections.
    static QByteArray listToJSON(const std::vector<FFTSavedSelection> &list);
    static std::optional<std::vector<FFTSavedSelection>> listFromJSON(const QByteArray &json, QString *error);

    friend bool operator==(const FFTSavedSelection &, const FFTSavedSelection &) = default;
};
