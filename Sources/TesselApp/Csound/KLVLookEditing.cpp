/*
 * Decides what the look editor's controls show and how their edits reach the patch. The typed
 * readers go through effectiveValue, which asks the patch's look first and then the plug-in's
 * defaults, and each supplies its own fall-back when the kind doesn't fit. Edits go the other way:
 * store has stored build a changed copy of the look, then hands it to the patch with the undo
 * manager. storeColour sits in front of store and uses the clock to merge quick changes. Without a
 * patch, reads show the defaults and edits do nothing.
 */
#include "TesselApp/Csound/KLVLookEditing.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"

#include <QtCore/QElapsedTimer>

#include <cmath>

namespace {

qint64 monotonicMilliseconds()
{
    // Started once, by the first call, so times count from that moment. Callers should compare two
    // readings and give no meaning to one alone.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

// An empty clock is replaced here, so storeColour can call m_clock unchecked. The patch is held by
// a QPointer, which turns null if the patch is destroyed first; that is why the methods test it
// before use.
KLVLookEditing::KLVLookEditing(CsoundDocumentPatch *patch, KLVLookDefaults defaults, Clock clock)
    : m_patch(patch)
    , m_defaults(std::move(defaults))
    , m_clock(clock ? std::move(clock) : Clock(&monotonicMilliseconds))
{ }

const QList<KLVLookEditing::Option> &KLVLookEditing::shapes()
{
    static const QList<Option> options{{QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("band"), QStringLiteral("Band")}, {QStringLiteral("diagonalUp"), QStringLiteral("Diagonal Up")},
        {QStringLiteral("diagonalDown"), QStringLiteral("Diagonal Down")}};
    return options;
}

const QList<KLVLookEditing::Option> &KLVLookEditing::ramps()
{
    static const QList<Option> options{{QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("up"), QStringLiteral("Ramp Up")}, {QStringLiteral("down"), QStringLiteral("Ramp Down")}};
    return options;
}

const QList<KLVLookEditing::Option> &KLVLookEditing::pulseKinds()
{
    static const QList<Option> options{{QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("count"), QStringLiteral("Count")}, {QStringLiteral("frequency"), QStringLiteral("Frequency")}};
    return options;
}

const QList<KLVLookEditing::Column> &KLVLookEditing::columns(KLVLook::List list)
{
    // Each row gives title, help, control, key, options and allowsEmpty, in that order. The key is
    // the name under which the setting is stored, so changing one cuts the column off from looks
    // already saved. Label is the one column whose text may be emptied.
    static const QList<Column> classColumns{
        {QStringLiteral("Colour"), {}, Control::colour, QStringLiteral("colour"), {}, false},
        {QStringLiteral("Shape"),
            QStringLiteral("With pulses no shape is drawn: a diagonal makes the pulses grow (up) or shrink (down)"),
            Control::popUp, QStringLiteral("shape"), shapes(), false},
        {QStringLiteral("~"), QStringLiteral("Amplitude modulation: a \"~\" on the event"), Control::checkbox,
            QStringLiteral("modulation"), {}, false},
        {QStringLiteral("Modulation Key"), {}, Control::text, QStringLiteral("modulationKey"), {}, false},
        {QStringLiteral("Show Hz"), QStringLiteral("The modulation frequency beside the \"~\""), Control::checkbox,
            QStringLiteral("showModulationFrequency"), {}, false},
        {QStringLiteral("Pulses"), QStringLiteral("Pulses shaped by a diagonal"), Control::popUp,
            QStringLiteral("pulseRamp"), ramps(), false},
        {QStringLiteral("Label"), {}, Control::text, QStringLiteral("label"), {}, true},
        {QStringLiteral("Name as Label"), QStringLiteral("Show the Class name instead of the label"), Control::checkbox,
            QStringLiteral("labelShowsName"), {}, false},
    };
    static const QList<Column> categoryColumns{
        {QStringLiteral("Pulses By"), QStringLiteral("What the pulse key holds: a count, or a frequency in Hz"),
            Control::popUp, QStringLiteral("pulses"), pulseKinds(), false},
        {QStringLiteral("Pulse Key"), {}, Control::text, QStringLiteral("pulseKey"), {}, false},
        {QStringLiteral("Draw Pulses"), QStringLiteral("A frequency is drawn as frequency \u00d7 duration pulses"),
            Control::checkbox, QStringLiteral("drawPulses"), {}, false},
        {QStringLiteral("Fitted"), {}, Control::checkbox, QStringLiteral("fitted"), {}, false},
        {QStringLiteral("Show Value"), QStringLiteral("The count or frequency as text"), Control::checkbox,
            QStringLiteral("showValue"), {}, false},
    };
    return list == KLVLook::List::classes ? classColumns : categoryColumns;
}

std::optional<KLVLookValue> KLVLookEditing::effectiveValue(
    KLVLook::List list, qsizetype index, const QString &key) const
{
    if (m_patch) {
        const QList<KLVLookTable> &tables = m_patch->look().tables(list);
        // A value found in the look wins whatever its kind. If the look holds the number 1 where a
        // checkbox expects a flag, the box shows unticked even when the plug-in's default is true.
        if (index >= 0 && index < tables.size())
            if (const auto found = tables[index].constFind(key); found != tables[index].constEnd())
                return *found;
    }
    // entry returns by value, so the table needs a local name to keep the iterator below valid.
    const KLVLookTable defaults = m_defaults.entry(list, index);
    if (const auto found = defaults.constFind(key); found != defaults.constEnd())
        return *found;
    return std::nullopt;
}

bool KLVLookEditing::checkboxValue(KLVLook::List list, qsizetype index, const QString &key) const
{
    const std::optional<KLVLookValue> value = effectiveValue(list, index, key);
    return value && value->kind() == KLVLookValue::Kind::flag && value->flagValue();
}

QString KLVLookEditing::popUpValue(KLVLook::List list, qsizetype index, const QString &key) const
{
    const std::optional<KLVLookValue> value = effectiveValue(list, index, key);
    return value && value->kind() == KLVLookValue::Kind::text ? value->textValue() : QStringLiteral("none");
}

QString KLVLookEditing::textValue(KLVLook::List list, qsizetype index, const QString &key) const
{
    const std::optional<KLVLookValue> value = effectiveValue(list, index, key);
    return value && value->kind() == KLVLookValue::Kind::text ? value->textValue() : QString();
}

std::array<double, 3> KLVLookEditing::colourValue(KLVLook::List list, qsizetype index) const
{
    // Starts white and overwrites what the list provides: {0.5} gives 0.5, 1, 1, and a fourth
    // number is ignored.
    std::array<double, 3> colour{1, 1, 1};
    const std::optional<KLVLookValue> value = effectiveValue(list, index, QStringLiteral("colour"));
    if (value && value->kind() == KLVLookValue::Kind::numbers)
        for (qsizetype i = 0; i < 3 && i < value->numbersValue().size(); ++i)
            colour[static_cast<size_t>(i)] = value->numbersValue().at(i);
    return colour;
}

KLVLook KLVLookEditing::stored(const KLVLook &look, const KLVLookDefaults &defaults, KLVLook::List list,
    qsizetype index, const QString &key, const KLVLookValue &value)
{
    KLVLook result = look;
    if (index < 0 || index >= result.tables(list).size())
        return result;
    KLVLookTable table = result.tables(list).at(index);
    const KLVLookTable pluginDefaults = defaults.entry(list, index);
    const auto found = pluginDefaults.constFind(key);
    // Equality includes the kind and compares numbers exactly. With a default of number 1, storing
    // number 1 removes the key, while storing flag true inserts it. Removing the key lets the
    // plug-in's own setting show through and keeps the look equal to an unchanged one when nothing
    // differs.
    if (found != pluginDefaults.constEnd() && *found == value)
        table.remove(key);
    else
        table.insert(key, value);
    result.setTable(list, index, table);
    return result;
}

void KLVLookEditing::store(
    KLVLook::List list, qsizetype index, const QString &key, const KLVLookValue &value, TCUndoManager *undo)
{
    if (m_patch)
        m_patch->setLook(stored(m_patch->look(), m_defaults, list, index, key, value), undo);
}

void KLVLookEditing::storeColour(qsizetype index, double red, double green, double blue, TCUndoManager *undo)
{
    const qint64 now = m_clock();
    // The gap is measured from the latest change, not from the first of the run. Changes of one
    // class at 0, 1000 and 2000 ms form one step, though the last comes 2000 ms after the first. A
    // gap of exactly 1500 ms, or a change to another class, starts a new step.
    const bool merged = m_lastColourEdit && m_lastColourEdit->first == index
        && now - m_lastColourEdit->second < colourMergeMilliseconds;
    m_lastColourEdit = std::pair(index, now);
    // Rounding comes before the comparison in stored, so a picked 0.5004 becomes 0.5 and can match
    // a default of 0.5. A merged change passes no undo manager and so adds no step of its own.
    store(KLVLook::List::classes, index, QStringLiteral("colour"),
        KLVLookValue::numbers({roundedComponent(red), roundedComponent(green), roundedComponent(blue)}),
        merged ? nullptr : undo);
}

void KLVLookEditing::reset(TCUndoManager *undo)
{
    if (m_patch)
        m_patch->setLook(KLVLook::unchanged(), undo);
}

bool KLVLookEditing::canReset() const
{
    // Compares the tables, not the history: once each edit has been set back to its default, the
    // keys are gone and there is nothing to reset.
    return m_patch && !(m_patch->look() == KLVLook::unchanged());
}

double KLVLookEditing::roundedComponent(double component)
{
    return std::round(component * 1000.0) / 1000.0;
}

std::optional<QString> KLVLookEditing::textToCommit(const QString &edited, const QString &shown, bool allowsEmpty)
{
    const QString trimmed = edited.trimmed();
    // The trimmed text is what gets compared, so " Kick " over a shown "Kick" commits nothing.
    // Where empty is allowed, clearing "Kick" commits an empty string, but leaving an empty field
    // empty does not.
    if ((trimmed.isEmpty() && !allowsEmpty) || trimmed == shown)
        return std::nullopt;
    return trimmed;
}
