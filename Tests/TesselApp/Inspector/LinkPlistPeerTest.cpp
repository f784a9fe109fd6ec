/*
 * Checks link records against a second program that reads and writes the same file format, a
 * Python script run with "check" or "write" and a path. In one test the script reads what the
 * document saved, and in the other the document opens what the script wrote. Both sides meet only
 * through a file in m_folder, and each test goes on to edit the opened document to see that its
 * links still work.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLinkWriting.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QFile>

#include <cmath>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

// Gives the script's text, not its path, since runPython is handed the source itself. The text is
// empty if the file cannot be opened.
QString peerScript()
{
    QFile file(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Inspector/link_peer.py"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The transfer is always engaged here, unlike in a link built with std::nullopt.
ParameterLink link(const QString &source, const QString &key, const char *transfer,
    AutomationLinkMode mode = AutomationLinkMode::additive)
{
    return ParameterLink{source, key, QString::fromUtf8(transfer), mode};
}

class LinkPlistPeerTest : public PoolTest
{ };

TEST_F(LinkPlistPeerTest, SavedLinkRecordsReadBackInPlistlib)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("s")));
    const TesselObjectPtr event = child(sequence, QStringLiteral("E"), QStringLiteral("e"));
    const TesselObjectPtr automation = addRoot(make<Automation>(QStringLiteral("AU")));
    const TesselObjectPtr point = make<TesselObject>(QStringLiteral("P"));
    // The point gives the automation a value for pan and for tempo, the two keys that the
    // automation links below read.
    point->setValueForKey(TCValue(0.5), TCKey("pan"));
    point->setValueForKey(TCValue(1.0), TCKey("tempo"));
    automation->addSubObject(point, false);
    event->setValueForKey(TCValue(60.0), TCKey("pitch"));
    DocumentLinks &links = doc.links();
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(
        doc, *event, QStringLiteral("volume"), link(QStringLiteral("E"), QStringLiteral("pitch"), "x * 0.5")));
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(
        doc, *event, QStringLiteral("cutoff"), link(QStringLiteral("E"), QStringLiteral("pitch"), "x")));
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(
        doc, *event, QStringLiteral("gain"), link(QStringLiteral("E"), QStringLiteral("pitch"), "")));
    // This link is replacing and the next one additive, so the saved file holds automation links
    // of both modes.
    ASSERT_TRUE(links.setAutomationLink(*event, QStringLiteral("pan"),
        link(QStringLiteral("AU"), QStringLiteral("pan"), "x * 2", AutomationLinkMode::replacing), false));
    ASSERT_TRUE(links.setAutomationLink(
        *event, QStringLiteral("tempo"), link(QStringLiteral("AU"), QStringLiteral("tempo"), ""), false));
    ASSERT_TRUE(links.setAutomationLink(*sequence, QStringLiteral("volume"), std::nullopt, true));
    // 60 * 0.5 = 30. Checked before saving, so a later mismatch cannot come from the link's first
    // evaluation.
    EXPECT_DOUBLE_EQ(event->valueForKey(u"volume").realValue(), 30.0);

    const QString path = m_folder.filePath(QStringLiteral("links.tessel"));
    // The snapshot only returns bytes. The test writes them to the path itself and later reopens
    // the same bytes, so the script and the document judge identical data.
    const std::optional<QByteArray> bytes = doc.snapshot(path);
    ASSERT_TRUE(bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    // Closing flushes what QFile still buffers, without which the script could find an incomplete
    // file.
    file.close();
    const TesselTest::ProgramResult checked = TesselTest::runPython(peerScript(), {"check", path});
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));

    // Reopened, the link is live: "volume" follows "pitch" through x * 0.5.
    const std::unique_ptr<TesselDocument> reopened = TesselDocument::fromData(*bytes);
    ASSERT_TRUE(reopened);
    const TesselObjectPtr again = reopened->objectIndex().value(QStringLiteral("E"));
    ASSERT_TRUE(again);
    // The reopened document has objects of its own, found by their stored ids. 70 * 0.5 = 35 shows
    // that the link came back with its transfer and not just with its last value, 30.
    again->setValueForKey(TCValue(70.0), TCKey("pitch"));
    EXPECT_DOUBLE_EQ(again->valueForKey(u"volume").realValue(), 35.0);
}

TEST_F(LinkPlistPeerTest, AStoredSelfFeedingLinkOpensAndEditsSafely)
{
    const QString path = m_folder.filePath(QStringLiteral("self.tessel"));
    // The file comes from the script, so the document meets a self-feeding link that was never
    // passed through its link setters.
    const TesselTest::ProgramResult written = TesselTest::runPython(peerScript(), {"write", path});
    ASSERT_TRUE(written.succeeded()) << written.describe();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(file.readAll());
    ASSERT_TRUE(opened);
    const TesselObjectPtr event = opened->objectIndex().value(QStringLiteral("E"));
    const TesselObjectPtr sequence = opened->objectIndex().value(QStringLiteral("S"));
    ASSERT_TRUE(event && sequence);
    // Each turn adds the parent's offset; the depth bound ends it instead of the stack.
    sequence->setValueForKey(TCValue(3.0), TCKey("start"));
    EXPECT_EQ(opened->links().parameterLinkPropagationDepth, 0);
    // The exact number depends on how many turns ran before the bound ended them, so only its
    // being finite is checked.
    EXPECT_TRUE(std::isfinite(event->valueForKey(u"start").realValue()));
    // A later edit of another key still takes effect as usual.
    event->setValueForKey(TCValue(0.5), TCKey("volume"));
    EXPECT_EQ(event->valueForKey(u"volume"), TCValue(0.5));
}

} // namespace
