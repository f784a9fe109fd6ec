#pragma once

#include "TesselApp/Strips/Strip.h"
#include "TesselPlayback/CsoundAutomationTable.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TesselObject;

/// The document's sampled automation tables, by source, kept while a curve and the control rate
/// are unchanged; and the prewarm that samples changed curves in the quiet after editing.
class CsoundAutomationCache
{
public:
    struct Entry
    {
        size_t fingerprint = 0;
        double controlRate = 0;
        CsoundAutomationTable table;
    };
    /// Sample rate and ksmps.
    using Rate = std::pair<double, int>;

    /// The key of a source: the automation's id, U+0001, the value key.
    static QString key(const QString &automationID, const QString &valueKey)
    {
        return automationID + QChar(0x0001) + valueKey;
    }

    QHash<QString, Entry> entries;
    /// A fingerprint as last worked out for a source, kept while the curve's subtree revision and
    /// position hold, so that an unchanged curve is not read point by point again.
    struct Fingerprint
    {
        std::weak_ptr<const void> automation;
        quint64 revision = 0;
        double absoluteStart = 0;
        size_t value = 0;
    };
    QHash<QString, Fingerprint> fingerprints;
    /// What the last call read, so that a call over the same strips, rate and unchanged curves
    /// takes its tables from `entries` without working the sources out again.
    struct LastCall
    {
        QList<Strip> strips;
        Rate rate;
        /// Every object id a layer of an audible Csound strip named, with what it named then.
        std::vector<std::pair<QString, std::weak_ptr<const TesselObject>>> lookups;
        struct Source
        {
            std::weak_ptr<const TesselObject> automation;
            quint64 revision = 0;
            double absoluteStart = 0;
            QString key;
            QString name;
        };
        std::vector<Source> sources;
    };
    std::optional<LastCall> lastCall;
    /// The rate playback last asked tables for; none before the first run.
    std::optional<Rate> lastRate;
    /// The pending prewarm (single shot, restarted by every request).
    QTimer pendingPrewarm;
};
