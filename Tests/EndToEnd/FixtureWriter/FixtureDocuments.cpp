// The end-to-end scenarios' documents, made through the model's own API so that they always have
// the current file form.
#include "FixtureDocuments.h"
#include "StripFixtures.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/SequenceNormalization.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/TesselRecipeContext.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace {

TesselObjectPtr named(TesselObjectPtr object, const QString &id, double start, double duration)
{
    object->adoptIdentity(id);
    object->setValueForKey(TCValue(id), TCKey("name"));
    object->setValueForKey(TCValue(start), TCKey("start"));
    object->setValueForKey(TCValue(duration), TCKey("duration"));
    return object;
}

/// A sequence of `count` half-second notes a second apart, pitches from 60 up.
TesselObjectPtr notes(const QString &id, int count)
{
    TesselObjectPtr sequence = named(TesselObject::make<TesselObject>(), id, 0, count);
    for (int i = 0; i < count; ++i) {
        TesselObjectPtr note = named(TesselObject::make<TesselObject>(), id + QStringLiteral("-%1").arg(i + 1), i, 0.5);
        note->setValueForKey(TCValue(60 + i), TCKey("pitch"));
        note->setValueForKey(TCValue(-12.0), TCKey("volume"));
        sequence->addSubObject(note, false);
    }
    return sequence;
}

/// A pot as the time grid recipe leaves one it made, so that its kitchen opens: POT, then its
/// jelly JELLY and its pantry PANTRY, both still empty.
void timeGridPot(TesselObjectList &objects)
{
    auto pot = std::static_pointer_cast<Pot>(named(TesselObject::make<Pot>(), QStringLiteral("POT"), 0, 2));
    TesselObjectPtr jelly = named(TesselObject::make<AliasSequence>(), QStringLiteral("JELLY"), 0, 2);
    TesselObjectPtr pantry = named(TesselObject::make<TesselObject>(), QStringLiteral("PANTRY"), 0, 2);
    pot->setRecipeName(TCValue(QStringLiteral("TimeGridRecipe")));
    pot->setJellyID(TCValue(jelly->uuid()));
    pot->setPantryID(TCValue(pantry->uuid()));
    pot->setParameterValue(TCKey("width"), TCValue(0.5));
    pot->setParameterValue(TCKey("duration"), TCValue(10.0));
    objects.push_back(pot);
    objects.push_back(jelly);
    objects.push_back(pantry);
}

/// The pot's recipe cooked once into its jelly and pantry, sized as a cook in the kitchen leaves them.
void cooked(TesselDocument &document, const QString &potID)
{
    document.resetObjectIndex();
    TesselPlugins::registerAllRecipes();
    const std::optional<KitchenSession> kitchen = document.functions().beginKitchenSession(potID);
    if (!kitchen)
        qFatal("the pot %s has no kitchen", qPrintable(potID));
    kitchen->recipe->cook();
    normalizeSequence(*kitchen->context->jelly());
    normalizeSequence(*kitchen->context->pantry());
}

Strip strip(const QString &id, const QString &kind, const QString &objectID)
{
    Strip s = TesselTest::stripShowing(objectID, id, id + QStringLiteral("-L1"));
    s.name = kind;
    s.height = 120;
    s.playerKind = kind;
    return s;
}

} // namespace

void FixtureDocuments::fill(TesselDocument &document, const QString &kind)
{
    TesselObjectList &objects = document.model().objects();
    if (kind == u"colours") {
        objects.push_back(named(TesselObject::make<Envelope>(), QStringLiteral("ENV"), 0, 2));
        objects.push_back(named(TesselObject::make<PitchContour>(), QStringLiteral("CONTOUR"), 0, 2));
        objects.push_back(named(TesselObject::make<FFT>(), QStringLiteral("SPECTRUM"), 0, 2));
        objects.push_back(notes(QStringLiteral("SEQ"), 2));
        return;
    }
    if (kind == u"csound") {
        // One Csound strip whose two notes play instrument 1, the second for a minute, so that a run
        // lasts; the patch is the file beside the document.
        objects.push_back(notes(QStringLiteral("CSOUND-NOTES"), 2));
        objects.back()->setValueForKey(TCValue(61.2), TCKey("duration"));
        for (const TesselObjectPtr &note : objects.back()->subObjects()) {
            note->setValueForKey(TCValue(note->valueForKey(u"start").realValue() + 0.2), TCKey("start"));
            note->setValueForKey(TCValue(1LL), TCKey("csoundInstrument"));
        }
        objects.back()->subObjects().back()->setValueForKey(TCValue(60.0), TCKey("duration"));
        document.strips().setStrips(
            {strip(QStringLiteral("CSOUND"), QStringLiteral("csound"), QStringLiteral("CSOUND-NOTES"))});
        return;
    }
    if (kind == u"walk") {
        // A strip of notes above a strip whose automation has three points, each with room around it,
        // and below them the strip of a pot's jelly, cooked once, so that a cook changes what it plays.
        // All as the application keeps them: the sequence ends with its last note, the automation
        // starts with a point.
        objects.push_back(notes(QStringLiteral("SEQ"), 3));
        objects.back()->setValueForKey(TCValue(2.5), TCKey("duration"));
        TesselObjectPtr automation = named(TesselObject::make<Automation>(), QStringLiteral("AU"), 0, 7);
        const double volumes[] = {-40, -40, -10, -30};
        for (int i = 0; i < 4; ++i) {
            TesselObjectPtr point
                = named(TesselObject::make<TesselObject>(), QStringLiteral("AU-%1").arg(i), i == 0 ? 0 : 3 * i - 2,
                    i == 0      ? 1
                        : i < 3 ? 3
                                : 0);
            point->setValueForKey(TCValue(volumes[i]), TCKey("volume"));
            automation->addSubObject(point, false);
        }
        objects.push_back(automation);
        timeGridPot(objects);
        cooked(document, QStringLiteral("POT"));
        Strip events = strip(QStringLiteral("EVENTS"), QStringLiteral("midi"), QStringLiteral("SEQ"));
        events.height = 200;
        events.valueWindow = Strip::ValueRange{-60, 0};
        Strip curve = strip(QStringLiteral("CURVE"), QStringLiteral("csound"), QStringLiteral("AU"));
        curve.layers[0].containerType = QStringLiteral("Automation");
        curve.height = 200;
        curve.valueWindow = Strip::ValueRange{-60, 0};
        const Strip grid = strip(QStringLiteral("GRID"), QStringLiteral("midi"), QStringLiteral("JELLY"));
        document.strips().setStrips({events, curve, grid});
        return;
    }
    if (kind == u"editing") {
        // Notes above two automation lanes that have no point yet: one shows no object, the other an
        // automation with no points.
        objects.push_back(notes(QStringLiteral("SEQ"), 3));
        objects.back()->setValueForKey(TCValue(2.5), TCKey("duration"));
        objects.push_back(named(TesselObject::make<Automation>(), QStringLiteral("AU"), 0, 0));
        Strip events = strip(QStringLiteral("EVENTS"), QStringLiteral("midi"), QStringLiteral("SEQ"));
        events.height = 160;
        events.valueWindow = Strip::ValueRange{-60, 0};
        Strip lane = strip(QStringLiteral("LANE"), QStringLiteral("csound"), QString());
        lane.layers[0].objectID.reset();
        lane.layers[0].name = QStringLiteral("empty");
        Strip curve = strip(QStringLiteral("CURVE"), QStringLiteral("csound"), QStringLiteral("AU"));
        for (Strip *automation : {&lane, &curve}) {
            automation->layers[0].containerType = QStringLiteral("Automation");
            automation->height = 160;
            automation->valueWindow = Strip::ValueRange{-60, 0};
        }
        document.strips().setStrips({events, lane, curve});
        // The empty lane in front, as a person leaves it after choosing its type.
        document.strips().setActiveStripID(QStringLiteral("LANE"));
        return;
    }
    // players: one strip per player kind; the OSC strip is muted. "menus": a strip of every kind and
    // an object of every kind the model makes; the files are added by the walk itself.
    QStringList kinds{
        QStringLiteral("csound"), QStringLiteral("midi"), QStringLiteral("osc"), QStringLiteral("audioFile")};
    if (kind == u"menus") {
        kinds << QStringLiteral("shell") << QStringLiteral("video") << QStringLiteral("dmx");
        objects.push_back(named(TesselObject::make<Envelope>(), QStringLiteral("ENV"), 0, 2));
        objects.push_back(named(TesselObject::make<PitchContour>(), QStringLiteral("CONTOUR"), 0, 2));
        objects.push_back(named(TesselObject::make<FFT>(), QStringLiteral("SPECTRUM"), 0, 2));
        objects.push_back(named(TesselObject::make<Automation>(), QStringLiteral("AUTOMATION"), 0, 2));
        timeGridPot(objects);
    }
    QList<Strip> strips;
    for (const QString &player : kinds) {
        const QString id = player.toUpper();
        objects.push_back(notes(id + QStringLiteral("-NOTES"), 3));
        strips.append(strip(id, player, id + QStringLiteral("-NOTES")));
    }
    strips[2].muted = true;
    // Strips of two heights, so that evening them out changes the document.
    if (kind == u"menus")
        strips.last().height = 160;
    // "solo": the same strips with the MIDI strip soloed.
    strips[1].solo = kind == u"solo";
    document.strips().setStrips(strips);
    // The Csound strip in front, as after a click on it: what the Edit and Selection menus act on.
    if (kind == u"menus")
        document.strips().setActiveStripID(QStringLiteral("CSOUND"));
}

const QStringList &FixtureDocuments::kinds()
{
    static const QStringList all{QStringLiteral("colours"), QStringLiteral("players"), QStringLiteral("solo"),
        QStringLiteral("walk"), QStringLiteral("menus"), QStringLiteral("csound"), QStringLiteral("editing")};
    return all;
}

bool FixtureDocuments::write(const QString &kind, const QString &path)
{
    TesselDocument document;
    fill(document, kind);
    document.resetObjectIndex();
    if (kind == u"csound") {
        const QString patch = QFileInfo(path).dir().filePath(QStringLiteral("patch.orc"));
        QFile placeholder(patch);
        if (!placeholder.exists()
            && (!placeholder.open(QIODevice::WriteOnly) || placeholder.write("instr 1\nendin\n") < 0))
            return false;
        placeholder.close();
        document.setCurrentDocumentURL(path);
        document.csound().csoundPatch().choosePatchFile(patch);
    }
    const std::optional<QByteArray> bytes = document.snapshot(std::nullopt);
    QSaveFile file(path);
    return bytes && file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit();
}
