#pragma once

#include <QtCore/QStringList>

class TesselDocument;

/// What must always hold of a document's model, checked: unique ids, children that know their
/// parent, finite numbers, no negative duration, strips and layers that point at what exists.
class ScriptingValidation
{
public:
    /// One sentence per fault, in the order the walk meets them; empty when everything holds.
    /// Main thread. May build the document's object index.
    static QStringList problems(TesselDocument &document);
    /// "inf", "-inf" or "nan".
    static QString nonFiniteDescription(double value);
    /// The shortest text that reads back as `value`, with ".0" when it would read as a whole number.
    static QString durationText(double value);
};
