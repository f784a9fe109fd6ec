#include "../Canvas/EventContextMenuTestSupport.h"
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {

using namespace EventMenuTesting;

using SubtreeUndoReadAheadTest = DocumentTesting::DocumentTest;

// A step of a sequence large enough for its children's values to be read ahead while it waits: its
// undo and redo, and an undo after an edit outside undo, put back the same forms whether the values
// were read by then or are read in the restore (the step done at once).
TEST_F(SubtreeUndoReadAheadTest, AStepOfManyChildrenPutsBackTheSameFormsWhetherReadAheadOrNot)
{
    for (const bool waits : {true, false}) {
        const char *const when = waits ? "read ahead" : "at once";
        MenuScene scene;
        QSet<QString> all;
        for (int i = 0; i < 6000; ++i) {
            const TesselObjectPtr event = TesselObject::make<TesselObject>();
            const std::pair<const char *, double> values[]
                = {{"start", 5.0 + i * 0.01}, {"duration", 0.01}, {"frequency", 100.0 + i}};
            for (const auto &[key, value] : values)
                put(event, key, TCValue(value));
            scene.sequence->addSubObject(event, false);
            all.insert(event->uuid());
        }
        scene.sequence->updateDuration();
        scene.doc->resetObjectIndex();
        scene.doc->strips().setSelection(all);
        const auto form = [&] { return TCValue(scene.sequence->xmlDictionary()); };
        const TCValue before = form();
        const SubtreeSnapshot blob(*scene.sequence);
        const TesselObjectList &children = scene.sequence->subObjects();
        for (const TesselObjectPtr &child : children)
            if (child->hasValueForKey(u"frequency"))
                put(child, "frequency", TCValue(child->valueForKey(u"frequency").realValue() * 1.5));
        scene.doc->pool().registerSubtreeUndo(scene.sequence->uuid(), blob, all, {}, {}, {});
        MenuScene::settle();
        const TCValue after = form();
        // (the step, or an edit outside undo of the last event's frequency; the form it leaves)
        TCValue edited;
        const struct
        {
            const char *what;
            const TCValue &leaves;
        } turns[] = {
            {"undo", before},
            {"redo", after},
            {"undo", before},
            // While the redo's values are read: the redo's own undo puts it back.
            {"edit", edited},
            {"redo", after},
            {"undo", edited},
        };
        for (const auto &turn : turns) {
            const std::string_view what = turn.what;
            if (what == "edit") {
                put(children.back(), "frequency", TCValue(7.0));
                edited = form();
                continue;
            }
            if (waits)
                QThreadPool::globalInstance()->waitForDone();
            ASSERT_TRUE(what == "undo" ? scene.undo.undo() : scene.undo.redo()) << when << ": " << what;
            EXPECT_EQ(form(), turn.leaves) << when << ": " << what;
            EXPECT_EQ(scene.doc->strips().selection(), all) << when << ": " << what;
        }
        EXPECT_TRUE(scene.repeatedIDs().isEmpty()) << when;
    }
}

} // namespace
