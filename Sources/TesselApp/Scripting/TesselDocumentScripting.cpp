// TesselDocument: the values the scripting commands read.
#include "TesselApp/Document/TesselDocument.h"

#include "TesselApp/Scripting/ScriptingFingerprint.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCArray.h>
#include <TesselScripting/ScriptValue.h>

// Counts the objects of the model at any depth, roots included: pops one object, pushes its
// children, and stops when nothing is left. A root with two childless children counts 3.
qint64 TesselDocument::scriptingEventCount() const
{
    // An explicit stack: a deep tree must not exhaust the call stack.
    qint64 count = 0;
    std::vector<const TesselObject *> pending;
    for (const TesselObjectPtr &root : model().objects())
        pending.push_back(root.get());
    while (!pending.empty()) {
        const TesselObject *object = pending.back();
        pending.pop_back();
        ++count;
        for (const TesselObjectPtr &child : object->subObjects())
            pending.push_back(child.get());
    }
    return count;
}

// The hashes cover the saved forms of the roots and the JSON of the strips. `objects` counts the
// roots alone while `events` counts the whole tree, so a root with two childless children gives 1
// and 3.
ScriptValue TesselDocument::scriptingFingerprint() const
{
    const TesselObjectList &roots = model().objects();

    TCArray strips;
    for (const Strip &strip : this->strips().strips())
        strips.append(strip.toValue());
    const QByteArray stripsJSON = ScriptValue::fromFoundation(TCValue(std::move(strips))).jsonData();

    return ScriptValue{{"contents", ScriptingFingerprint::savedFormsHash(roots, false)},
        {"strips", ScriptingFingerprint::hash(stripsJSON)}, {"objects", static_cast<long long>(roots.size())},
        {"events", static_cast<long long>(scriptingEventCount())}};
}
