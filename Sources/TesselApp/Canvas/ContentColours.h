#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

/// The colour edit under way: one object and one list of colour keys. Every change of the same
/// keys of the same object while it is open falls into its one undo step.
struct ObjectColourEdit
{
    QString objectID;
    QStringList keys;
    friend bool operator==(const ObjectColourEdit &, const ObjectColourEdit &) = default;
};

/// The colour keys the drawing colours of data objects are stored under, and their step names.
namespace ContentColours {

inline const QString envelopeColourKey = QStringLiteral("envColour");
inline const QString pitchContourColourKey = QStringLiteral("colour");
inline const QString spectrumMidColourKey = QStringLiteral("fftMidColour");
inline const QString spectrumHighColourKey = QStringLiteral("fftHighColour");

inline const QString envelopeActionName = QStringLiteral("Set Envelope Colour");
inline const QString pitchContourActionName = QStringLiteral("Set Pitch Contour Colour");
inline const QString spectrumActionName = QStringLiteral("Set Spectrum Colours");

} // namespace ContentColours
