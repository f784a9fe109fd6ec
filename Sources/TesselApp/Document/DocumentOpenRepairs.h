#pragma once

#include "TesselApp/Document/SessionValueReading.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

class TesselDocumentModel;
class DocumentStrips;

/// What an open mends of a document that its reading rules let through, and the one notice that
/// names it: a number that is not finite reads as absent (its kind's initial value, or no value),
/// a negative duration as the initial duration, an object whose id is no text or is held by an
/// object met earlier gets a new id, and a layer's object, a strip's active layer or the active
/// strip that name nothing are dropped, as is a strip's or layer's second use of an id. So a
/// document that opens holds what the model always holds. One per open, made on the thread that
/// reads the model (whose reads it notes) and used on one thread at a time.
class DocumentOpenRepairs
{
public:
    /// Starts noting the numbers the form reader gives up on this thread.
    DocumentOpenRepairs();
    ~DocumentOpenRepairs();
    DocumentOpenRepairs(const DocumentOpenRepairs &) = delete;
    DocumentOpenRepairs &operator=(const DocumentOpenRepairs &) = delete;

    /// Ends the noting; called once the model is read.
    void stopNotingReads();
    /// The values of every object of the model.
    void repairValues(TesselDocumentModel &model);
    /// Gives new ids where ids are no text or repeat; true when any changed.
    bool repairIdentities(TesselDocumentModel &model);
    /// What reading the session record mended: a view value no view can show, a record in the wrong form.
    void noteSessionRepairs(const std::vector<SessionValueReading::NotedRepairs::Repair> &repairs);
    /// The strips restored from the session record, against the objects that exist.
    void repairStrips(DocumentStrips &strips, const QHash<QString, TesselObjectPtr> &objects);
    /// How many things were repaired.
    qsizetype count() const { return m_count; }
    /// "Tessel repaired n values of “name” as it opened: …" naming the first few; none when
    /// nothing was repaired.
    std::optional<QString> notice(const std::optional<QString> &fileName) const;

private:
    void note(const QString &where, const QString &what);
    const TCDictionary &initialValues(const TesselObject &object);

    std::vector<TesselObject::ReplacedNonFiniteNumber> m_replaced;
    bool m_noting = true;
    QHash<QString, TCDictionary> m_initialValuesByType;
    QStringList m_shown;
    qsizetype m_count = 0;
};
