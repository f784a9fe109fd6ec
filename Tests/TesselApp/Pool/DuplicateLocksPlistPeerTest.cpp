#include "PoolTestSupport.h"

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using DuplicateLocksPeerTest = PoolTest;

QString peerScript()
{
    QFile file(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Pool/duplicate_locks_peer.py"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(DuplicateLocksPeerTest, ASavedDuplicateOfALockedSequenceReadsBackInPlistlib)
{
    const QString script = peerScript();
    ASSERT_FALSE(script.isEmpty());
    const TesselObjectPtr locked = addRoot(makeObject(QStringLiteral("L"), QStringLiteral("locked")));
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    pool().storeLockedKeys({QStringLiteral("pitch"), QStringLiteral("volume")}, *locked);
    const TesselObjectPtr event = child(locked, QStringLiteral("E"), QStringLiteral("e"));
    pool().storeLockedKeys({QStringLiteral("duration")}, *event);
    addRoot(makeObject(QStringLiteral("O"), QStringLiteral("other")));
    doc.resetObjectIndex();
    pool().structureRefresh();

    step([&] { pool().duplicateTreeNodes({QStringLiteral("L")}); });
    ASSERT_EQ(pool().selectedTreeNodeIDs().size(), 1);
    const QString copyID = *pool().selectedTreeNodeIDs().begin();
    const TesselObjectPtr copy = doc.objectIndex().value(copyID);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->subObjects().size(), 1u);
    const QString eventCopyID = copy->subObjects().front()->uuid();
    // Locks given afterwards, and one list emptied again: an empty list must not be saved.
    step([&] { pool().setParameterLocked(true, QStringLiteral("pan"), {copyID, eventCopyID, QStringLiteral("O")}); });
    step([&] { pool().setParameterLocked(false, QStringLiteral("pan"), {eventCopyID}); });
    step([&] { pool().setParameterLocked(false, QStringLiteral("duration"), {QStringLiteral("E")}); });

    const QString path = m_folder.filePath(QStringLiteral("duplicated.tessel"));
    const std::optional<QByteArray> bytes = doc.snapshot(path);
    ASSERT_TRUE(bytes);
    m_folder.write(QStringLiteral("duplicated.tessel"), *bytes);

    const TesselTest::ProgramResult checked = TesselTest::runPython(script, {"check", path, copyID});
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
