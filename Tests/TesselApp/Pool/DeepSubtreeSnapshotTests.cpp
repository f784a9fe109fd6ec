/*
 * Builds one chain of objects down to the deepest level allowed and checks that a further child is
 * refused with a notice. The full chain then goes through a subtree snapshot and restore, and
 * through saving and reading back the document.
 */
#include "PoolTestSupport.h"
#include "TesselApp/Document/SubtreeSnapshot.h"

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using DeepSubtreeSnapshot = PoolTest;

TEST_F(DeepSubtreeSnapshot, AChainAtTheDeepestLevelSnapshotsRestoresAndSaves)
{
    const TesselObjectPtr top = addRoot(makeObject(QStringLiteral("TOP"), QStringLiteral("top")));
    // Always the deepest object so far; the loop adds one child to it per level, so it ends as
    // L2048.
    TesselObjectPtr last = top;
    for (int level = 1; level <= TesselObject::maximumTreeLevel; ++level) {
        const TesselObjectPtr child = makeObject(QStringLiteral("L%1").arg(level), QStringLiteral("L%1").arg(level));
        ASSERT_TRUE(last->addSubObject(child, false)) << level;
        last = child;
    }
    // One past the deepest level is refused when it is added, and the user is told.
    EXPECT_FALSE(last->addSubObject(makeObject(QStringLiteral("PAST"), QStringLiteral("past")), false));
    EXPECT_TRUE(last->subObjects().empty());
    EXPECT_EQ(notice(), QStringLiteral("\"past\" was not added to \"L2048\": objects nest at most 2048 levels deep."));

    const SubtreeSnapshot snapshot = DocumentPool::snapshotBlob(*top);
    ASSERT_TRUE(snapshot.isValid());
    const TesselObjectPtr restored = snapshot.restore();
    ASSERT_TRUE(restored);
    int levels = 0;
    // Follows the first child down without recursion. TOP counts as one and the 2048 levels below
    // it follow, which makes 2049.
    for (TesselObjectPtr at = restored; at; at = at->subObjects().empty() ? nullptr : at->subObjects().front())
        ++levels;
    EXPECT_EQ(levels, TesselObject::maximumTreeLevel + 1);

    doc.resetObjectIndex();
    const std::optional<QByteArray> bytes = doc.snapshot(m_folder.filePath(QStringLiteral("deep.tessel")));
    ASSERT_TRUE(bytes);
    TesselError error;
    EXPECT_TRUE(TesselDocument::fromData(*bytes, &error)) << error.message().toStdString();
}

} // namespace
