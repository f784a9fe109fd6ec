/*
 * Saves a document after a fold and again after its undo, then has a Python script read both
 * files, so that the saved form is judged by a reader outside the program. The bytes come from
 * doc.snapshot, m_folder writes them, and the paths reach the script in the order of saving.
 */
#include "PoolTestSupport.h"

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using FoldPeerTest = PoolTest;

// Gives an empty string if the script cannot be opened, which the test checks before doing
// anything else.
QString peerScript()
{
    QFile file(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Pool/fold_peer.py"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(FoldPeerTest, ASavedFoldAndItsSavedUndoReadBackInPlistlib)
{
    const QString script = peerScript();
    ASSERT_FALSE(script.isEmpty());
    for (const auto &[id, start] : {std::pair{"O", 0.0}, std::pair{"E1", 2.0}, std::pair{"E2", 5.0}}) {
        const TesselObjectPtr object = addRoot(makeObject(QString::fromLatin1(id), QString::fromLatin1(id)));
        object->setValueForKey(TCValue(start), TCKey("start"));
    }

    QStringList saves;
    const auto save = [&](const char *name) {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        const std::optional<QByteArray> bytes = doc.snapshot(path);
        ASSERT_TRUE(bytes) << name;
        m_folder.write(QString::fromLatin1(name), *bytes);
        saves.append(path);
    };
    // The step groups the whole fold, so the single undo below takes all of it back.
    step([&] { pool().foldTreeSelection({QStringLiteral("E1"), QStringLiteral("E2")}); });
    save("folded.tessel");
    ASSERT_TRUE(undo.undo());
    save("undone.tessel");
    // An ASSERT inside save leaves only the lambda, and the test would run on. A save that failed
    // adds no path, so it is caught here before the script runs.
    ASSERT_EQ(saves.size(), 2);

    const TesselTest::ProgramResult checked = TesselTest::runPython(script, saves);
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
