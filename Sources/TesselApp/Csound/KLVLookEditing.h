#pragma once

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/KLVLook.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class TCUndoManager;

/// The look editor's rules, without widgets: what each control shows (the look's value, else the
/// plug-in's default, else the fall-back), how a change is stored (a value equal to the plug-in's
/// default removes the key) and the merging of a colour drag into one undo step. Main thread.
class KLVLookEditing
{
public:
    enum class Control { colour, popUp, checkbox, text };
    /// One option of a pop-up: the stored value and the label shown.
    using Option = std::pair<QString, QString>;
    /// One grid column after the number and the name.
    struct Column
    {
        QString title;
        QString help;
        Control control;
        QString key;
        /// For a pop-up: its options; for a text field: whether empty may be committed.
        QList<Option> options;
        bool allowsEmpty = false;
    };

    /// Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    /// Colour changes of one class closer together than this are one undo step.
    static constexpr qint64 colourMergeMilliseconds = 1500;

    explicit KLVLookEditing(CsoundDocumentPatch *patch, KLVLookDefaults defaults = KLVLookDefaults(), Clock clock = {});

    CsoundDocumentPatch *patch() const { return m_patch.data(); }
    const KLVLookDefaults &defaults() const { return m_defaults; }

    static const QList<Option> &shapes();
    static const QList<Option> &ramps();
    static const QList<Option> &pulseKinds();
    static const QList<Column> &columns(KLVLook::List list);

    /// The look's value, else the plug-in's default, else none.
    std::optional<KLVLookValue> effectiveValue(KLVLook::List list, qsizetype index, const QString &key) const;
    bool checkboxValue(KLVLook::List list, qsizetype index, const QString &key) const;
    /// The stored option value; "none" when there is no text.
    QString popUpValue(KLVLook::List list, qsizetype index, const QString &key) const;
    QString textValue(KLVLook::List list, qsizetype index, const QString &key) const;
    /// Red, green and blue; 1 for each that is missing, white without a list of numbers.
    std::array<double, 3> colourValue(KLVLook::List list, qsizetype index) const;

    /// `look` with `value` under `key`, or without the key when `value` equals the plug-in's default.
    static KLVLook stored(const KLVLook &look, const KLVLookDefaults &defaults, KLVLook::List list, qsizetype index,
        const QString &key, const KLVLookValue &value);
    /// Stores a change as one undo step on `undo` (none: no step).
    void store(KLVLook::List list, qsizetype index, const QString &key, const KLVLookValue &value, TCUndoManager *undo);
    /// A picked colour of class `index`, each component to 3 places; merged into the step before
    /// when the same class changed less than 1.5 s ago.
    void storeColour(qsizetype index, double red, double green, double blue, TCUndoManager *undo);
    /// Back to the plug-in's own look, one undo step.
    void reset(TCUndoManager *undo);
    bool canReset() const;

    /// Halves away from zero, 3 places: 0.12345 gives 0.123.
    static double roundedComponent(double component);
    /// What a look or name text field commits: the trimmed text when it may be committed and
    /// differs from `shown`; none puts `shown` back.
    static std::optional<QString> textToCommit(const QString &edited, const QString &shown, bool allowsEmpty);

private:
    QPointer<CsoundDocumentPatch> m_patch;
    KLVLookDefaults m_defaults;
    Clock m_clock;
    std::optional<std::pair<qsizetype, qint64>> m_lastColourEdit;
};
