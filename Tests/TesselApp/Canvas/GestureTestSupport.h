#pragma once

#include "../Pool/AliasTestSupport.h"
#include "EventCardsTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>

namespace GestureTesting {

using namespace EventCardsTesting;

/// A top-level sequence "SEQ" with the events E1 "One" (1 s), E2 "Two" (2 s) and E3 "Three" (4 s),
/// each 1 s long, shown by the active layer of a strip of `containerType`; an undo manager that
/// groups by event as the application's does.
class GestureTest : public CanvasTest
{
public:
    void SetUp() override
    {
        CanvasTest::SetUp();
        doc.undoManager = &undo;
        sequence = addRoot(make(QStringLiteral("SEQ"), 0, 5));
        put(sequence, "name", TCValue("Seq"));
        const char *names[] = {"One", "Two", "Three"};
        const double starts[] = {1, 2, 4};
        for (int i = 0; i < 3; ++i) {
            const TesselObjectPtr event = adopt(sequence, make(QStringLiteral("E%1").arg(i + 1), starts[i], 1));
            put(event, "name", TCValue(names[i]));
            put(event, "volume", TCValue(-10.0 * (i + 1)));
        }
        doc.resetObjectIndex();
    }

    /// Shows SEQ on a new active strip of that type.
    std::pair<QString, QString> showOn(const QString &containerType)
    {
        const auto layer = addStrip(containerType, QStringLiteral("SEQ"));
        activate(layer);
        return layer;
    }

    /// The child with that id as the sequence holds it now (undo may have replaced the object).
    TesselObjectPtr event(const QString &id) const
    {
        for (const TesselObjectPtr &child : sequence->subObjects())
            if (child->uuid() == id)
                return child;
        return nullptr;
    }
    double number(const QString &id, const char *key) const
    {
        const TesselObjectPtr found = event(id);
        return found ? found->valueForKey(QString::fromLatin1(key)).realValue() : qQNaN();
    }
    static void lockKeys(const TesselObjectPtr &object, const QStringList &keys)
    {
        TCArray array;
        for (const QString &key : keys)
            array.append(TCValue(key));
        put(object, "lockedKeys", TCValue(array));
    }

    /// Lets the event loop close the undo manager's group of the current event.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    using CanvasTest::canvas;
    std::optional<QString> notice() const { return doc.notices().functionNotice(); }
    QStringList repeatedIDs() const { return AliasTesting::repeatedIDs(doc.model().objects()); }

    TCUndoManager undo;
    TesselObjectPtr sequence;
};

} // namespace GestureTesting
