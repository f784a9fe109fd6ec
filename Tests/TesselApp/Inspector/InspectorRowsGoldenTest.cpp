// The rows of one object of each kind the pool holds, rendered one per line and compared with a
// reviewed golden file (set TESSEL_UPDATE_GOLDEN=1 to write a new one for review).
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"
#include "InspectorRowDump.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselTestSupport.h>

#include <QtCore/QFile>
#include <QtCore/QLocale>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

class InspectorRowsGoldenTest : public PoolTest
{
protected:
    // Number text and name order depend on the default locale, so it is pinned to US English for
    // the length of each test. Without this the dump would differ from the golden file on a
    // machine with, say, a decimal comma.
    TesselTest::PinnedLocale locale{QLocale(QLocale::English, QLocale::UnitedStates)};
};

TEST_F(InspectorRowsGoldenTest, EightKindsMatchTheReviewedDump)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("Phrase")));
    // The sequence's start is what the event's absolute start builds on: 10 from here plus 2 from
    // the event gives an absolute start of 12.
    sequence->setValueForKey(TCValue(10.0), TCKey("start"));
    sequence->setValueForKey(TCValue(0.5), TCKey("pan"));
    const TesselObjectPtr event = child(sequence, QStringLiteral("E"), QStringLiteral("a"));
    child(sequence, QStringLiteral("E2"), QStringLiteral("b"));
    event->setValueForKey(TCValue(2.0), TCKey("start"));
    event->setValueForKey(TCValue(1.5), TCKey("duration"));
    event->setValueForKey(TCValue(440.0), TCKey("frequency"));
    event->setValueForKey(TCValue(0.25), TCKey("pan"));
    event->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
    event->setValueForKey(TCValue(QStringLiteral("legato\tsoft")), TCKey("comment"));
    event->setValueForKey(TCValue(TCArray{TCValue(QStringLiteral("frequency"))}), TCKey("lockedKeys"));

    const TesselObjectPtr audio = addRoot(make<AudioFile>(QStringLiteral("A")));
    audio->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("name"));
    // A path that names no file keeps the row's text about the missing file the same on every
    // machine.
    audio->setValueForKey(TCValue(QStringLiteral("/nonexistent/drums.wav")), TCKey("filePath"));
    const TesselObjectPtr fft = addRoot(make<FFT>(QStringLiteral("F")));
    fft->setValueForKey(TCValue(QStringLiteral("Spectrum")), TCKey("name"));
    const TesselObjectPtr alias = addRoot(makeAlias(QStringLiteral("L"), QStringLiteral("E")));
    const TesselObjectPtr pot = addRoot(make<Pot>(QStringLiteral("P")));
    pot->setValueForKey(TCValue(QStringLiteral("Jar")), TCKey("name"));
    const TesselObjectPtr automation = addRoot(make<Automation>(QStringLiteral("AU")));
    automation->setValueForKey(TCValue(QStringLiteral("Swell")), TCKey("name"));
    const TesselObjectPtr point = makeObject(QStringLiteral("P1"));
    point->setValueForKey(TCValue(1.0), TCKey("level"));
    automation->addSubObject(point, false);
    const TesselObjectPtr text = addRoot(make<TextFile>(QStringLiteral("T")));
    text->setValueForKey(TCValue(QStringLiteral("notes")), TCKey("name"));
    // The links below name their source by id ("AU"), and ids are looked up in the object index,
    // so the index is rebuilt once the tree is complete.
    doc.resetObjectIndex();

    DocumentInspector &inspector = doc.inspector();
    ASSERT_TRUE(doc.links().setAutomationLink(*event, QStringLiteral("volume"),
        ParameterLink{QStringLiteral("AU"), QStringLiteral("level"), std::nullopt, AutomationLinkMode::additive},
        false));
    // The value is written after the link is set, so the row shows -2.5 as the offset beside the
    // automation's name.
    event->setValueForKey(TCValue(-2.5), TCKey("volume"));
    // No point of the automation has a "gone" key, which puts the row for a missing source key
    // into the dump.
    ASSERT_TRUE(doc.links().setAutomationLink(*sequence, QStringLiteral("pan"),
        ParameterLink{QStringLiteral("AU"), QStringLiteral("gone"), std::nullopt, AutomationLinkMode::replacing},
        false));
    // This link leads from the event's duration to its own absolute start. The record is stored
    // directly under the Link key, without going through the document's links.
    event->setValueForKey(TCValue(ParameterLink{QStringLiteral("E"), QStringLiteral("absolute:start"), std::nullopt,
                              {}}.parameterLinkRecord()),
        TCKey("durationLink"));
    inspector.setAbsoluteValueVisibleKeys({QStringLiteral("start")});
    doc.settings().inspectorDecimalPlaces = 3;

    QString dump;
    // The objects are listed by hand, so the order of the dump does not hang on the order of the
    // pool.
    for (const TesselObjectPtr &object : {event, sequence, audio, fft, alias, pot, automation, text})
        dump += QStringLiteral("# %1 %2\n").arg(object->uuid(), object->type())
            + InspectorRowDump::render(inspector.inspectorRows(*object)) + u'\n';

    const QString golden = TesselTest::fixturePath(QStringLiteral("Inspector/eight-kinds-rows.txt"));
    // The check asks whether the variable is set, not what it holds, so a value of 0 writes the
    // file too. The run then goes on to compare the dump with what it has just written. The inner
    // scope closes the file, and so flushes it, before it is opened again for reading.
    if (qEnvironmentVariableIsSet("TESSEL_UPDATE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(dump.toUtf8());
    }
    // The file is read without the Text flag, so the comparison is byte for byte and a change of
    // line endings in the golden file fails the test.
    QFile in(golden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "no golden dump at " << golden.toStdString();
    EXPECT_EQ(dump.toStdString(), in.readAll().toStdString());
}

} // namespace
