#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QStringList>

#include <utility>
#include <vector>

/// The two inputs of a set function, both any object, in that order.
std::vector<TesselInputDescriptor> TOTwoInputs(const QString &first, const QString &second);
/// "localComparison" and "ignoreName", shared by the five set functions.
std::vector<TesselParameter> TOSetSchema();
/// The events of a set input; a missing input counts as an empty sequence.
const TesselObjectList &TOSetChildren(const TesselObjectPtr &sequence);
/// Adds to `into` every key of the values that ends in "Link" (not "AutomationLink", longer than 4
/// characters) together with the key it links.
void TOAddLinkedKeys(const TesselObject &object, QStringList &into);

/// Finds an event equivalent to a candidate among many: events are kept sorted by start, so only
/// those starting together are compared in full (plus those without a usable start). It answers
/// as a comparison with every indexed event would.
class TOSetIndex
{
public:
    /// Reads the function's "localComparison" and "ignoreName" once.
    TOSetIndex(const Function &function, const TesselObjectList &objects);

    void addObject(const TesselObjectPtr &object);
    bool containsEquivalentOf(const TesselObject &candidate) const;

    /// The full comparison of an indexed event with a candidate.
    bool isEqual(std::size_t indexed, const TesselObject &candidate, const QStringList &candidateLinks) const;

private:
    using Entry = std::pair<double, std::size_t>;
    static void insertSorted(std::vector<Entry> &list, double time, std::size_t position);
    bool anyEqualInWindow(
        const std::vector<Entry> &list, double time, const TesselObject &candidate, const QStringList &links) const;

    bool m_local = false;
    bool m_ignoreName = true;
    TesselObjectList m_objects;
    std::vector<QStringList> m_linkedKeys;
    std::vector<Entry> m_absolute;
    std::vector<Entry> m_stored;
    std::vector<std::size_t> m_unplaced;
};
