#pragma once

#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>

inline void PrintTo(const NameChange &change, std::ostream *out)
{
    *out << "(" << change.id.toStdString() << ", \"" << change.from.toStdString() << "\" -> \""
         << change.to.toStdString() << "\")";
}

namespace PoolTesting {

/// A new document with an undo manager whose steps the tests close themselves.
class PoolTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }

    DocumentPool &pool() { return doc.pool(); }
    TesselObjectList &top() { return doc.model().objects(); }
    /// Adds a top-level object outside any pool edit.
    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        top().push_back(object);
        doc.resetObjectIndex();
        return object;
    }
    static TesselObjectPtr child(const TesselObjectPtr &parent, const QString &id, const QString &name = {})
    {
        TesselObjectPtr object = DocumentTesting::makeObject(id, name);
        parent->addSubObject(object, false);
        return object;
    }
    /// Runs `edit` as one undo step.
    template <class Edit> void step(Edit &&edit)
    {
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    }
    /// Lets queued work (the reconcile) run.
    static void turn()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString nameOf(const TesselObjectPtr &object) const { return object->valueForKey(u"name").text(); }
    std::optional<QString> notice() const { return doc.notices().functionNotice(); }

    TCUndoManager undo;
    TesselDocument doc;
};

} // namespace PoolTesting
