#include "../Canvas/GestureTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"

using namespace GestureTesting;

namespace {

/// Inspector edits of several selected events inside the edited sequence run as one gesture.
class SelectionEditingTest : public GestureTest
{
protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        showOn(QStringLiteral("Volume"));
    }
    void select(const QSet<QString> &ids) { doc.inspector().setSelection(ids); }
    TCValue value(const QString &id, const char *key) const { return event(id)->valueForKey(QString::fromLatin1(key)); }
};

TEST_F(SelectionEditingTest, SelectionEditsSkipLockedObjectsInOneStep)
{
    DocumentInspector &inspector = doc.inspector();
    event(QStringLiteral("E2"))->setValueForKey(TCValue(true), TCKey("locked"));
    select({QStringLiteral("E1"), QStringLiteral("E2")});
    inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-6"));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"volume"), TCValue(-6.0));
    EXPECT_EQ(event(QStringLiteral("E2"))->valueForKey(u"volume"), TCValue(-20.0));
    EXPECT_EQ(notice(), QStringLiteral("\"Two\" is locked."));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit volume (1 events)"));
    settle();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"volume"), TCValue(-10.0));

    select({QStringLiteral("E1"), QStringLiteral("E3")});
    inspector.setParameterForSelection(QStringLiteral("name"), QStringLiteral(" tessel12 "));
    EXPECT_EQ(notice(),
        QStringLiteral("\"tessel12\" can't be given to 2 objects at once \u2014 every tessel number is used once "
                       "in a document."));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"name"), TCValue(QStringLiteral("One")));

    inspector.setParameterForSelection(QStringLiteral("gain"), QStringLiteral("abc"));
    EXPECT_EQ(event(QStringLiteral("E3"))->valueForKey(u"gain"), TCValue(QStringLiteral("abc")));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit gain (2 events)"));
    inspector.removeParameterFromSelection(QStringLiteral("gain"));
    EXPECT_FALSE(event(QStringLiteral("E1"))->hasValueForKey(u"gain"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove gain (2 events)"));
}

TEST_F(SelectionEditingTest, AddingAGroupAddsOnlyWhatIsMissing)
{
    DocumentInspector &inspector = doc.inspector();
    event(QStringLiteral("E2"))->setValueForKey(TCValue(QStringLiteral("keep")), TCKey("oscAddress"));
    select({QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
    inspector.addMissingParameters(
        {{QStringLiteral("oscAddress"), QStringLiteral("/a")}, {QStringLiteral("oscPort"), QStringLiteral("9000")},
            {QStringLiteral("type"), QStringLiteral("x")}},
        QStringLiteral("OSC"));
    EXPECT_EQ(event(QStringLiteral("E2"))->valueForKey(u"oscAddress"), TCValue(QStringLiteral("keep")));
    EXPECT_EQ(event(QStringLiteral("E3"))->valueForKey(u"oscAddress"), TCValue(QStringLiteral("/a")));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"oscPort"), TCValue(9000.0));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add OSC Parameters"));
    settle();
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(event(QStringLiteral("E1"))->hasValueForKey(u"oscPort"));
}

TEST_F(SelectionEditingTest, AnnotationsToggleAndSelection)
{
    DocumentInspector &inspector = doc.inspector();
    inspector.setAnnotationText(QStringLiteral("note"), QStringLiteral("E1"));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"description"), TCValue(QStringLiteral("note")));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Annotation"));
    settle();
    ASSERT_TRUE(undo.undo());
    inspector.setAnnotationText(QStringLiteral("12"), QStringLiteral("E1"));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"description"), TCValue(QStringLiteral("12")));
    const qint64 revision = doc.editRevision;
    inspector.setAnnotationText(QStringLiteral("12"), QStringLiteral("E1"));
    EXPECT_EQ(doc.editRevision, revision) << "an unchanged annotation records nothing";

    inspector.toggleAbsoluteValueVisible(QStringLiteral("start"));
    EXPECT_EQ(inspector.absoluteValueVisibleKeys(), (QSet<QString>{"start"}));
    inspector.toggleAbsoluteValueVisible(QStringLiteral("start"));
    EXPECT_TRUE(inspector.absoluteValueVisibleKeys().isEmpty());

    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("E3")});
    select({});
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), (QSet<QString>{"E3"}));
    select({QStringLiteral("E1")});
    EXPECT_TRUE(doc.pool().selectedTreeNodeIDs().isEmpty());
}

} // namespace
