/*
 * Checks pool edits through second programs instead of through the application's own readers. One
 * test has sox make audio files, splits the channels into envelopes and hands the raw envelope
 * data to a Python script. The other saves a document after an edit and again after its undo, and
 * gives both files to a script. In both tests the script must exit successfully and print "ok", so
 * a crash and a silent failure both show.
 */
#include "../Canvas/EventCardsTestSupport.h"
#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using AnalysesPeerTest = PoolTest;

// Reads the script text from the source tree. An unreadable file gives an empty text, which cannot
// print the "ok" that the tests wait for.
QString peerScript(const char *name)
{
    QFile file(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Pool/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(AnalysesPeerTest, EachSplitEnvelopeFollowsItsOwnChannel)
{
    const QString four = m_folder.filePath(QStringLiteral("four.wav"));
    const QString mono = m_folder.filePath(QStringLiteral("mono.wav"));
    // Makes one second with a different pitch and level on each of the four channels (220 Hz at
    // 0.8 down to 550 Hz at 0.1), so an envelope taken from the wrong channel or from a mix
    // differs from the right one.
    const TesselTest::ProgramResult made = TesselTest::runProgram(QStringLiteral("sox"),
        QStringList{QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("4"), QStringLiteral("-r"),
            QStringLiteral("48000"), QStringLiteral("-b"), QStringLiteral("16"), four}
            + QStringLiteral("synth 1 sine 220 sine 330 sine 440 sine 550 remix 1v0.8 2v0.4 3v0.2 4v0.1").split(u' '));
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const TesselTest::ProgramResult madeMono = TesselTest::runProgram(QStringLiteral("sox"),
        QStringList{QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-r"),
            QStringLiteral("48000"), mono}
            + QStringLiteral("synth 0.5 sine 220 vol 0.5").split(u' '));
    ASSERT_TRUE(madeMono.succeeded()) << madeMono.describe();
    // The registry is filled through static calls, so it is emptied first to start from a known
    // state.
    TesselFunctionRegistry::unregisterAll();
    TesselPlugins::registerAll();

    const QString monoID = pool().importAudioFile(mono);
    ASSERT_EQ(pool().audioFileChannelCount(monoID), 1);
    // Clears what the import may have announced, so the check below sees just the notice of the
    // split.
    doc.notices().setFunctionNotice(std::nullopt);
    EXPECT_EQ(pool().createSplitChannelEnvelopes(monoID).size(), 1);
    EXPECT_FALSE(notice().value_or(QString()).contains(u"one per channel")) << "no summary for one channel";

    const QString fourID = pool().importAudioFile(four);
    ASSERT_EQ(pool().audioFileChannelCount(fourID), 4);
    // The name is read from the imported object because the notice quotes it.
    const QString name = doc.objectIndex().value(fourID)->valueForKey(u"name").text();
    const qsizetype before = top().size();
    const QStringList ids = pool().createSplitChannelEnvelopes(fourID);
    TesselFunctionRegistry::unregisterAll();
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(top().size(), before + 4);
    EXPECT_EQ(notice(),
        QStringLiteral("4 envelopes added to the pool, one per channel of \"") + name + QStringLiteral("\"."));
    EXPECT_FALSE(doc.notices().errorMessage());

    // The script gets the sound file first, then two arguments per envelope: the dump's path and
    // its samples per window.
    QStringList arguments{four};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto envelope = std::dynamic_pointer_cast<Envelope>(doc.objectIndex().value(ids[i]));
        ASSERT_TRUE(envelope);
        // Channels are stored as text and count from 1, so the envelope at index 0 holds "1".
        EXPECT_EQ(envelope->valueForKey(u"audioChannels").text(), QString::number(i + 1));
        const QString dump = m_folder.filePath(QStringLiteral("env%1.f32").arg(i + 1));
        // The file object ends with each pass of the loop, which flushes and closes the dump
        // before Python opens it.
        QFile file(dump);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(envelope->sampleData().view().data(), envelope->sampleData().view().size());
        arguments << dump << QString::number(envelope->valueForKey(u"samplesPerWindow").integerValue());
    }
    const TesselTest::ProgramResult checked = TesselTest::runPython(peerScript("split_channel_peer.py"), arguments);
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

TEST_F(AnalysesPeerTest, ASavedSetClassHoldsIntegersOnTheEventsOnly)
{
    using namespace EventCardsTesting;
    // The sequence holds an integer instrument of its own, although the edit below names only
    // events.
    const TesselObjectPtr sequence = addRoot(make(QStringLiteral("SEQ"), 0, 4));
    sequence->setValueForKey(TCValue(312LL), TCKey("csoundInstrument"));
    adopt(sequence, make(QStringLiteral("E1"), 0, 1));
    // E2 starts with a real number, 301.0, so the document holds both kinds of number before the
    // edit.
    adopt(sequence, make(QStringLiteral("E2"), 1, 1))->setValueForKey(TCValue(301.0), TCKey("csoundInstrument"));
    adopt(sequence, make(QStringLiteral("E3"), 2, 1));
    // The edit names its events by id, so the index must know the objects adopted above.
    doc.resetObjectIndex();
    step([&] {
        pool().setCsoundClass(
            CsoundInstrumentClass::crescendoModulation, std::nullopt, 3, {QStringLiteral("E1"), QStringLiteral("E2")});
    });
    const QString changed = m_folder.filePath(QStringLiteral("changed.tessel"));
    // Taken before the undo, because a snapshot shows the document as it is at the time of the
    // call.
    const std::optional<QByteArray> bytes = doc.snapshot(changed);
    ASSERT_TRUE(bytes);
    m_folder.write(QStringLiteral("changed.tessel"), *bytes);
    ASSERT_TRUE(undo.undo());
    const QString undone = m_folder.filePath(QStringLiteral("undone.tessel"));
    const std::optional<QByteArray> undoneBytes = doc.snapshot(undone);
    ASSERT_TRUE(undoneBytes);
    m_folder.write(QStringLiteral("undone.tessel"), *undoneBytes);
    const TesselTest::ProgramResult checked = TesselTest::runPython(peerScript("set_class_peer.py"), {changed, undone});
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
