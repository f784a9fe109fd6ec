/*
 * Checks deletion and undo against a second reader of the file format. A Python script writes a
 * document, which is opened here, has node S deleted and brought back by undo, and is saved at
 * each stage. The script then reads the three saves and must answer "ok".
 */
#include "PoolTestSupport.h"

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using DeleteRestorePeerTest = PoolTest;

// Gives an empty string when the script can't be opened, which the test rejects before running
// Python.
QString peerScript()
{
    QFile file(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Pool/delete_restore_peer.py"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(DeleteRestorePeerTest, ASavedDeleteAndItsSavedUndoReadBackInPlistlib)
{
    const QString script = peerScript();
    ASSERT_FALSE(script.isEmpty());
    const QString source = m_folder.filePath(QStringLiteral("written.tessel"));
    const TesselTest::ProgramResult written = TesselTest::runPython(script, {"write", source});
    ASSERT_TRUE(written.succeeded()) << written.describe();
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(file.readAll());
    ASSERT_TRUE(opened);
    TCUndoManager manager;
    // With grouping by event off, the test opens and closes the undo group around the delete
    // itself.
    manager.setGroupsByEvent(false);
    opened->undoManager = &manager;

    QStringList saves;
    // A failed assertion leaves only this lambda, not the test. The path is then not appended, and
    // the count of three further down stops the test.
    const auto save = [&](const char *name) {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        const std::optional<QByteArray> bytes = opened->snapshot(path);
        ASSERT_TRUE(bytes) << name;
        m_folder.write(QString::fromLatin1(name), *bytes);
        saves.append(path);
    };
    save("original.tessel");
    manager.beginUndoGrouping();
    opened->pool().deleteTreeNode(QStringLiteral("S"));
    manager.endUndoGrouping();
    save("deleted.tessel");
    ASSERT_TRUE(manager.undo());
    save("restored.tessel");
    ASSERT_EQ(saves.size(), 3);

    // The paths go in the order original, deleted, restored.
    const TesselTest::ProgramResult checked = TesselTest::runPython(script, QStringList{"check"} + saves);
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
