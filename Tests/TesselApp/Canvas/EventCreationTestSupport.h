#pragma once

#include "EventCardsTestSupport.h"

#include "../Pool/AliasTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"

#include <TesselCore/TCUndoManager.h>

#include <functional>

namespace EventCreationTesting {

/// A fixture document with an undo manager; each user event is one explicit group, as grouping by
/// event makes it in the application.
class EventEditTest : public EventCardsTesting::CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }
    void TearDown() override
    {
        doc.undoManager = nullptr;
        CanvasTest::TearDown();
    }

    void inEvent(const std::function<void()> &change)
    {
        undo.beginUndoGrouping();
        change();
        undo.endUndoGrouping();
    }

    /// The pane's creation: a gesture around the create call, closed with "New Event".
    void createInGesture(double seconds, double value, std::optional<double> duration = std::nullopt)
    {
        inEvent([&] {
            canvas().beginGesture();
            canvas().createEvent(seconds, value, duration);
            canvas().endGesture(QStringLiteral("New Event"));
        });
    }

    /// A drag as the pane runs it: begin, one update, end "Move".
    void moveInGesture(const QSet<QString> &ids, double seconds)
    {
        inEvent([&] {
            canvas().beginGesture();
            canvas().move(ids, seconds, 0);
            canvas().endGesture(QStringLiteral("Move"));
        });
    }

    /// Back to an empty document, for the next row of a table.
    void reset()
    {
        doc.model().objects().clear();
        doc.resetObjectIndex();
        doc.strips().setStrips({});
        doc.strips().setActiveStripID(std::nullopt);
        doc.strips().setSelection({});
        doc.notices().setFunctionNotice(std::nullopt);
        canvas().cachedSequence.reset();
        canvas().eventColourEdit.reset();
        undo.removeAllActions();
    }

    TesselObjectPtr object(const QString &id) { return doc.objectIndex().value(id); }

    /// After every step of a scenario: no two objects share an id.
    void expectUniqueIDs(const char *step)
    {
        EXPECT_TRUE(AliasTesting::repeatedIDs(doc.model().objects()).isEmpty()) << step;
    }

    TCUndoManager undo;
};

} // namespace EventCreationTesting
