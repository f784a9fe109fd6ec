/*
 * Checks the dictionaries of values that playback prepares for different kinds of player from one
 * event. The fixture holds an event inside a parent, so a value can come from the event itself,
 * from its parent, from an automation link or from a document default, and a helper asks for the
 * finished dictionary of a given kind. The tests put keys into the tree and ask again; nothing is
 * played and no clock runs. Lists of keys are compared in order, so the order in which they were
 * inserted counts as well.
 */
#include "DocumentPlaybackTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

class PlaybackValuesTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        root = addRoot(make(QStringLiteral("seq"), 0, 0));
        event = adopt(root, make(QStringLiteral("ev"), 1, 2));
        doc.resetObjectIndex();
        stripID = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("seq"));
    }
    // Looked up anew at each call, because the document's list of strips may change. The reference
    // is meant for immediate use, and stripID has to name an existing strip.
    const Strip &strip() { return *doc.strips().strip(stripID); }
    TCDictionary values(const QString &kind) { return playback().playableValues(*event, kind, strip()); }
    /// A linear automation "auto" with a curve "v" from (0, from) to (10, to).
    void automate(const char *key, double from, double to, const char *mode = "additive")
    {
        auto automation = addRoot(make<Automation>(QStringLiteral("auto")));
        auto first = make(QStringLiteral("p1"), 0, 10);
        put(first, "v", TCValue(from));
        auto last = make(QStringLiteral("p2"), 10, 0);
        put(last, "v", TCValue(to));
        adopt(automation, first);
        adopt(automation, last);
        // With additive the curve's value is added to the event's own, with replacing it takes its
        // place. The link is stored under the parameter's name with a fixed ending, for example
        // volumeAutomationLink.
        TCDictionary link = DocumentTesting::linkValue(QStringLiteral("auto"), QStringLiteral("v"));
        link.insert(TCKey("mode"), TCValue(QString::fromLatin1(mode)));
        put(event, (QByteArray(key) + "AutomationLink").constData(), TCValue(link));
        // The link names its automation by id, so the index has to know auto before a value is
        // resolved.
        doc.resetObjectIndex();
    }

    TesselObjectPtr root;
    TesselObjectPtr event;
    QString stripID;
};

TEST_F(PlaybackValuesTest, AudioFileValues)
{
    // Without a file name: only the volume.
    EXPECT_EQ(values(QStringLiteral("audioFile")).keys(), QStringList({"volume"}));

    // A pan on the parent brings the set-up keys; 0 channels read as 1.
    put(root, "pan", TCValue(0.5));
    doc.viewState().setOutputSetup(OutputSetup());
    TCDictionary v = values(QStringLiteral("audioFile"));
    EXPECT_EQ(v.keys(), QStringList({"volume", "pan", "panLaw", "setupChannels", "setupRing"}));
    EXPECT_EQ(v.value(u"pan"), TCValue(0.5));
    OutputSetup zero;
    zero.channels = 0;
    doc.viewState().setOutputSetup(zero);
    EXPECT_EQ(values(QStringLiteral("audioFile")).value(u"setupChannels"), TCValue(1));

    // The first file of a name in tree order; the event's own offset and the file's duration.
    for (const char *id : {"f1", "f2"}) {
        // Both files are called click; f1 was added to the tree first and so supplies the path.
        auto file = addRoot(make<AudioFile>(QString::fromLatin1(id)));
        put(file, "name", TCValue(QStringLiteral("click")));
        put(file, "filePath", TCValue(QStringLiteral("/tmp/") + QString::fromLatin1(id) + QStringLiteral(".wav")));
        put(file, "duration", TCValue(3.0));
    }
    // The name comes from the parent and the offset from the event, so both sources meet in one
    // dictionary.
    put(root, "audioFile", TCValue(QStringLiteral("click")));
    put(event, "audioStart", TCValue(0.25));
    v = values(QStringLiteral("audioFile"));
    EXPECT_EQ(v.value(u"filePath"), TCValue(QStringLiteral("/tmp/f1.wav")));
    EXPECT_EQ(v.value(u"audioFileOffset"), TCValue(0.25));
    EXPECT_EQ(v.value(u"audioFileName"), TCValue(QStringLiteral("click")));
    EXPECT_EQ(v.value(u"audioFileDuration"), TCValue(3.0));
    // A name that matches no file leaves the path out instead of giving an empty one.
    put(root, "audioFile", TCValue(QStringLiteral("absent")));
    EXPECT_FALSE(values(QStringLiteral("audioFile")).contains(u"filePath"));
}

TEST_F(PlaybackValuesTest, EnvelopesAndResolvedValues)
{
    put(event, "volume", TCValue(-6.0));
    // The curve is 3 throughout, so the event's place on it does not matter: -6 + 3 = -3.
    automate("volume", 3, 3);
    EXPECT_DOUBLE_EQ(playback().resolvedValue(*event, QStringLiteral("volume")), -3);
    const struct
    {
        double duration;
        std::optional<double> rate;
        // Without a rate there are 50 points a second and one for the end: 2 × 50 + 1 = 101. A
        // very low rate still gives the two ends. A rate of 1000 is held at 500, so 1 s gives 501
        // points. 100 s at 500 would give 50001 and stops at 20000.
        qsizetype points;
    } rows[] = {{2, std::nullopt, 101}, {0.5, 0.2, 2}, {1, 1000, 501}, {100, 500, 20000}};
    for (const auto &row : rows) {
        const auto envelope
            = playback().parameterEnvelope(*event, QStringLiteral("volume"), row.duration, std::nullopt, row.rate);
        ASSERT_TRUE(envelope) << row.duration;
        EXPECT_EQ(envelope->size(), row.points) << row.duration;
    }
    // No duration means no envelope at all, rather than one with a single point.
    EXPECT_FALSE(playback().parameterEnvelope(*event, QStringLiteral("volume"), 0, std::nullopt, std::nullopt));
    EXPECT_TRUE(values(QStringLiteral("audioFile")).contains(u"volumeEnvelope"));

    // Replacing mode; the opacity envelope is clamped to 0 … 100.
    automate("opacity", 130, 130, "replacing");
    const TCDictionary video = values(QStringLiteral("video"));
    ASSERT_TRUE(video.contains(u"opacityEnvelope"));
    const TCValue envelope = video.value(u"opacityEnvelope");
    for (const TCValue &point : envelope.array())
        EXPECT_EQ(point.realValue(), 100);
    EXPECT_FALSE(video.contains(u"opacity")) << "no own opacity";
}

TEST_F(PlaybackValuesTest, DeviceValues)
{
    // MIDI: the document default counts from 1, the event's own channel as stored.
    TCDictionary midi = values(QStringLiteral("midi"));
    // The default of 1 turns into 0, whereas the event's 9 further down stays 9, because stored
    // channels count from 0.
    EXPECT_EQ(midi.value(u"midiChannel"), TCValue(0));
    EXPECT_EQ(midi.value(u"midiMessage"), TCValue(QStringLiteral("noteOn")));
    put(event, "midiChannel", TCValue(9));
    EXPECT_EQ(values(QStringLiteral("midi")).value(u"midiChannel"), TCValue(9));
    put(event, "midiMessage", TCValue(QStringLiteral("cc")));
    // ctlId is there although the event sets none, so it has a default.
    EXPECT_EQ(values(QStringLiteral("midi")).keys(), QStringList({"midiMessage", "midiChannel", "ctlId"}));

    // OSC "s" keeps text; other types read numbers; empty or non-positive settings are left out.
    const struct
    {
        // The type is trimmed and read without regard to case, so " S " counts as s. For f, the
        // text 0.5 becomes a number, while abc cannot be read as one and is passed on unchanged.
        const char *type;
        TCValue source;
        TCValue expected;
    } osc[] = {{" S ", TCValue(QStringLiteral("hello")), TCValue(QStringLiteral("hello"))},
        {"f", TCValue(QStringLiteral("0.5")), TCValue(0.5)},
        {"f", TCValue(QStringLiteral("abc")), TCValue(QStringLiteral("abc"))}};
    for (const auto &row : osc) {
        put(event, "oscType", TCValue(QString::fromLatin1(row.type)));
        // The volume feeds oscValue here, since the event names no other source for it.
        put(event, "volume", row.source);
        EXPECT_EQ(values(QStringLiteral("osc")).value(u"oscValue"), row.expected) << row.type;
    }
    put(event, "oscPort", TCValue(0));
    put(event, "oscAddress", TCValue(QString()));
    const TCDictionary oscValues = values(QStringLiteral("osc"));
    EXPECT_FALSE(oscValues.contains(u"oscPort"));
    EXPECT_FALSE(oscValues.contains(u"oscAddress"));
    EXPECT_EQ(oscValues.value(u"oscType"), TCValue(QStringLiteral("f")));

    // DMX channel bounds.
    for (const auto &[channel, kept] : {std::pair{0, false}, {513, false}, {512, true}}) {
        put(event, "dmxChannel", TCValue(channel));
        EXPECT_EQ(values(QStringLiteral("dmx")).contains(u"dmxChannel"), kept) << channel;
    }

    // Every "$VAL" reads the value from the environment, one word each, bare, double- or single-quoted;
    // a source without a value leaves the command alone.
    put(event, "shellCommand", TCValue(QStringLiteral("say $VAL \"$VAL\" '$VAL' $VALUE")));
    put(event, "shellValueSource", TCValue(QStringLiteral("word")));
    EXPECT_EQ(values(QStringLiteral("shell")).value(u"shellCommand"),
        TCValue(QStringLiteral("say $VAL \"$VAL\" '$VAL' $VALUE")));
    EXPECT_FALSE(values(QStringLiteral("shell")).contains(u"shellValue"));
    put(event, "word", TCValue(QStringLiteral("it's")));
    const TCDictionary shell = values(QStringLiteral("shell"));
    // The value travels in shellValue, not in the command's text, so its apostrophe cannot end a
    // quotation there. Inside single quotes a shell expands nothing, hence the quotation is
    // closed, the double-quoted variable set in, and a new quotation opened. $VALUE is read as
    // $VAL followed by UE.
    EXPECT_EQ(shell.value(u"shellCommand"),
        TCValue(QStringLiteral("say \"${VAL}\" \"${VAL}\" ''\"${VAL}\"'' \"${VAL}\"UE")));
    EXPECT_EQ(shell.value(u"shellValue"), TCValue(QStringLiteral("it's")));
    EXPECT_EQ(shell.value(u"shellKind"), TCValue(doc.settings().defaultShellKind));
    // csh reads a value that holds a newline only with ":q".
    put(event, "shellKind", TCValue(QStringLiteral("csh")));
    EXPECT_EQ(values(QStringLiteral("shell")).value(u"shellCommand"),
        TCValue(QStringLiteral("say \"${VAL:q}\" \"${VAL:q}\" ''\"${VAL:q}\"'' \"${VAL:q}\"UE")));
}

TEST_F(PlaybackValuesTest, CsoundValues)
{
    EXPECT_TRUE(values(QStringLiteral("csound")).isEmpty());
    put(event, "csoundInstrument", TCValue(3));
    // An instrument without a row in the matrix is merely noted as requested. The row added below
    // turns it into csoundInstrument with p-fields.
    EXPECT_EQ(values(QStringLiteral("csound")).keys(), QStringList({"csoundInstrumentRequested"}));
    doc.csound().csoundPatch().setInstruments(
        {{QStringLiteral("row"), CsoundInstrumentID::number(3), {QStringLiteral("freq"), QStringLiteral("amp")}}});
    put(event, "freq", TCValue(440));
    const TCDictionary mapped = values(QStringLiteral("csound"));
    EXPECT_EQ(mapped.value(u"csoundInstrument"), TCValue(3));
    // The fields follow the row's columns, freq and then amp. The event has no amp, and a 0 holds
    // its place.
    EXPECT_EQ(mapped.value(u"csoundPFields"), TCValue(TCArray{TCValue(440), TCValue(0)}));
}

} // namespace
