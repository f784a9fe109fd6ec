#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCByteBlock.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

/// An object with its whole subtree as structural undo restores it: the dictionary form, and the
/// data the form leaves out (envelope samples and frames, FFT planes with their bin count and rate,
/// pitch curves) by object id. Containers of values are copy-on-write, so the form is a snapshot that
/// later edits of the live objects never reach, and buffers are shared, never copied. Never leaves
/// the process.
class SubtreeSnapshot
{
public:
    /// What one object keeps outside its values.
    struct BulkData
    {
        std::optional<TCByteBlock> samples;
        /// The "envelope" frames or a contour's "curve", when the object has them.
        std::optional<TCValue> frames;
        bool hasSpectrum = false;
        TCByteBlock magnitude;
        TCByteBlock phase;
        std::vector<TCByteBlock> channelMagnitudes;
        std::vector<TCByteBlock> channelPhases;
        std::uint64_t binCount = 0;
        double sampleRate = 0;
    };

    /// An invalid snapshot: it restores nothing.
    SubtreeSnapshot() = default;
    explicit SubtreeSnapshot(const TesselObject &object);

    /// False when the form could not be made.
    bool isValid() const { return m_form.isDictionary(); }
    const TCValue &form() const { return m_form; }
    const QHash<QString, BulkData> &bulkData() const { return m_bulk; }
    /// A new tree with the snapshot's ids and data; none from an invalid snapshot.
    TesselObjectPtr restore() const;

private:
    TCValue m_form;
    QHash<QString, BulkData> m_bulk;
};
