#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QStringList>

/// The display names of the ten instrument classes and the five instrument categories, indexed
/// by raw value.
struct CsoundInstrumentNames
{
    QStringList classes;
    QStringList categories;

    /// The built-in names.
    static const CsoundInstrumentNames &defaults();
    friend bool operator==(const CsoundInstrumentNames &, const CsoundInstrumentNames &) = default;
};

/// The look of events drawn in the KLV style; only the part handed to the drawing plug-in is kept
/// so far.
class KLVLook
{
public:
    /// {"classes": [...], "categories": [...]}: the look settings of each class and category.
    const TCDictionary &configurationChanges() const { return m_configurationChanges; }
    void setConfigurationChanges(const TCDictionary &changes) { m_configurationChanges = changes; }

private:
    TCDictionary m_configurationChanges{
        {TCKey("classes"), TCValue(TCArray())}, {TCKey("categories"), TCValue(TCArray())}};
};
