/*
 * Checks the kinds of object a document can hold: the table that names, relates and makes them,
 * and the accessors of aliases, pots and files, which read and write the same dictionary that
 * valueForKey() sees. The later tests follow the registry a file keeps of its linked objects, from
 * numbering and renaming them to writing their ids. That registry does not keep its objects alive
 * and is not filled again on reading, so the saved ids depend on which objects still exist when
 * the form is made.
 */
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TesselObjectKinds.h>

#include <gtest/gtest.h>

#include <thread>

using namespace ObjectModelTest;

namespace {

TEST(ObjectKinds, TableAnswersKindsBasesAndDerivation)
{
    // An empty base marks the root kind.
    struct Case
    {
        const char *kind;
        const char *base;
    };
    const Case cases[] = {{"TesselObject", ""}, {"Alias", "TesselObject"}, {"AliasSequence", "TesselObject"},
        {"Pot", "TesselObject"}, {"DataFile", "TesselObject"}, {"AudioFile", "DataFile"}, {"FFTFile", "DataFile"},
        {"MIDIFile", "DataFile"}, {"MusicXMLFile", "DataFile"}, {"TextFile", "DataFile"}, {"VideoFile", "DataFile"},
        {"Automation", "TesselObject"}};
    for (const Case &c : cases) {
        const QString kind = QString::fromUtf8(c.kind);
        ASSERT_TRUE(TesselObjectKinds::isKnownKind(kind)) << c.kind;
        EXPECT_EQ(TesselObjectKinds::baseKind(kind), QString::fromUtf8(c.base));
        EXPECT_TRUE(TesselObjectKinds::kindDerivesFrom(kind, u"TesselObject"));
        // Derivation includes the kind itself, so a caller testing for "DataFile or below" needs
        // no separate equality check.
        EXPECT_TRUE(TesselObjectKinds::kindDerivesFrom(kind, kind));
        TesselObjectPtr made = TesselObjectKinds::make(kind);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getType(), kind);
        EXPECT_EQ(made->valueForKey("type"), TCValue(kind));
        // The two answers differ for the root: baseKind() gives an empty string, while
        // getSuperType() gives the root's own kind.
        EXPECT_EQ(made->getSuperType(), c.base[0] ? QString::fromUtf8(c.base) : kind);
        // Each way of duplicating an object must keep the derived kind and not fall back to the
        // root kind; the same goes for the trip through a form below.
        EXPECT_EQ(made->copy()->getType(), kind);
        EXPECT_EQ(made->copyWithoutSubs()->getType(), kind);
        EXPECT_EQ(TesselObject::objectFromXMLDictionary(made->xmlDictionary())->getType(), kind);
    }
    EXPECT_TRUE(TesselObjectKinds::kindDerivesFrom(u"AudioFile", u"DataFile"));
    EXPECT_FALSE(TesselObjectKinds::kindDerivesFrom(u"DataFile", u"AudioFile"));
    EXPECT_FALSE(TesselObjectKinds::kindDerivesFrom(u"Alias", u"DataFile"));
    // An unknown kind derives from nothing, not even from the root, and make() answers null for
    // it, so callers must check the pointer.
    EXPECT_FALSE(TesselObjectKinds::kindDerivesFrom(u"Nothing", u"TesselObject"));
    EXPECT_FALSE(TesselObjectKinds::isKnownKind(u"Nothing"));
    EXPECT_EQ(TesselObjectKinds::make(u"Nothing"), nullptr);
    EXPECT_TRUE(TesselObjectKinds::kindNames().contains("Automation"));

    // Read from several threads at once: the table is sealed and only read.
    std::vector<std::thread> readers;
    // Atomic because four threads add to it. Each contributes 1000 successful lookups, so a single
    // failed one would leave the total below 4000.
    std::atomic<int> found{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&found] {
            for (int n = 0; n < 1000; ++n)
                found += TesselObjectKinds::isKnownKind(u"Pot") ? 1 : 0;
        });
    // Joined before the count is read, and before `found`, which the threads hold by reference,
    // goes out of scope.
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(found.load(), 4000);
}

TEST(ObjectKinds, AliasAndPotAccessorsAddNoInitialKeys)
{
    // The keys of a plain object are the yardstick: a kind's own keys appear only once something
    // is set, so an untouched object carries none of them.
    const QStringList base = TesselObject::make()->allKeys();
    // The explicit conversions give the braced list one element type; a list of differing pointer
    // types would not compile in this loop.
    for (const TesselObjectPtr &object : {TesselObjectPtr(TesselObject::make<Alias>()),
             TesselObjectPtr(TesselObject::make<AliasSequence>()), TesselObjectPtr(TesselObject::make<Pot>())})
        EXPECT_EQ(object->allKeys(), base);

    auto pot = TesselObject::make<Pot>();
    // Attached before the first setter, so every change made through the accessors below is
    // recorded.
    NotificationRecorder recorder(pot.get());
    pot->setRecipeName(TCValue("Stew"));
    pot->setJellyID(TCValue("J"));
    pot->setPantryID(TCValue("P"));
    EXPECT_EQ(pot->recipeName(), TCValue("Stew"));
    EXPECT_EQ(pot->jellyID(), TCValue("J"));
    EXPECT_EQ(pot->pantryID(), TCValue("P"));
    // Setting a null value removes the key. That still counts as a change, which is why "pantryID"
    // appears twice in the recorded list.
    pot->setPantryID(TCValue());
    EXPECT_FALSE(pot->hasValueForKey("pantryID"));
    EXPECT_EQ(recorder.changedKeys(), QStringList({"recipeName", "jellyID", "pantryID", "pantryID"}));
}

TEST(ObjectKinds, FileAccessorsAndTypes)
{
    struct Case
    {
        const char *kind;
        QStringList types;
    };
    // The lists are compared in order, so reordering a kind's extensions fails here as much as
    // dropping one. A plain DataFile has an empty list.
    const Case cases[] = {{"DataFile", {}}, {"AudioFile", {"aif", "aiff", "aifc", "wav", "wave"}},
        {"VideoFile", {"mov", "mp4", "m4v"}}, {"MIDIFile", {"mid", "midi"}}, {"MusicXMLFile", {"musicxml", "xml"}},
        {"TextFile", {"txt"}}, {"FFTFile", {"tesselfft"}}};
    for (const Case &c : cases) {
        // make() answers a pointer to the base class; the cast proves that the table builds a real
        // DataFile for each of these kinds and not just an object with a matching type name.
        auto file = std::dynamic_pointer_cast<DataFile>(TesselObjectKinds::make(QString::fromUtf8(c.kind)));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileTypes(), c.types) << c.kind;
        EXPECT_EQ(file->filePath(), QString());
        // The same .wav path is given to every kind, video and text included: the setter stores it
        // as it is and does not compare it with fileTypes().
        file->setFilePath("/media/take 1.wav");
        EXPECT_EQ(file->valueForKey("filePath"), TCValue("/media/take 1.wav"));
    }

    auto audio = TesselObject::make<AudioFile>();
    // A count that was not set reads as 0, not as an error.
    EXPECT_EQ(audio->channelCount(), 0);
    audio->setChannelCount(2);
    audio->setBitDepth(24);
    audio->setSampleRate(48000);
    EXPECT_EQ(audio->valueForKey("channelCount"), TCValue(2));
    EXPECT_EQ(audio->bitDepth(), 24);
    // The setter was given an integer, but the rate is kept as a real number.
    EXPECT_EQ(audio->valueForKey("sampleRate"), TCValue(48000.0));
    // Placed directly in the dictionary, as text the setter would not write. The getter converts
    // on reading and takes the leading number, so "6 channels" gives 6.
    audio->dictionary().insert("channelCount", TCValue("6 channels"));
    EXPECT_EQ(audio->channelCount(), 6);

    auto video = TesselObject::make<VideoFile>();
    video->setFrameRate(29.97);
    video->setWidth(1920);
    video->setHeight(1080);
    video->setHasAudioTrack(true);
    EXPECT_EQ(video->frameRate(), 29.97);
    EXPECT_EQ(video->width(), 1920);
    EXPECT_EQ(video->height(), 1080);
    EXPECT_TRUE(video->hasAudioTrack());
    EXPECT_EQ(video->valueForKey("hasAudioTrack"), TCValue(true));

    auto midi = TesselObject::make<MIDIFile>();
    midi->setMidiFormat(1);
    midi->setTrackCount(3);
    midi->setDivision(480);
    // 1 + 3 + 480 = 484.
    EXPECT_EQ(midi->midiFormat() + midi->trackCount() + midi->division(), 484);
    auto score = TesselObject::make<MusicXMLFile>();
    score->setPartCount(4);
    EXPECT_EQ(score->partCount(), 4);

    auto fft = TesselObject::make<FFTFile>();
    fft->setSampleRate(44100);
    fft->setFftSize(2048);
    fft->setHopSize(512);
    fft->setWindowType("Hann");
    fft->setFrameCount(100);
    // 1025 is 2048 / 2 + 1, the number of bins a real transform of that size yields.
    fft->setBinCount(1025);
    fft->setHasPhase(false);
    fft->setSpectrumName("voice");
    EXPECT_EQ(fft->sampleRate(), 44100.0);
    EXPECT_EQ(fft->fftSize(), 2048);
    EXPECT_EQ(fft->hopSize(), 512);
    EXPECT_EQ(fft->windowType(), QStringLiteral("Hann"));
    EXPECT_EQ(fft->frameCount(), 100);
    EXPECT_EQ(fft->binCount(), 1025);
    EXPECT_FALSE(fft->hasPhase());
    // The getter answering false would not show whether the key exists; this confirms that false
    // is stored as a value.
    EXPECT_EQ(fft->valueForKey("hasPhase"), TCValue(false));
    EXPECT_EQ(fft->spectrumName(), QStringLiteral("voice"));
}

TEST(ObjectKinds, RegisteringAndRenamingLinkedObjects)
{
    // The file's name and the stem expected in the names of its linked objects.
    struct Case
    {
        TCValue fileName;
        const char *base;
    };
    // The stem is the part between the last two dots: "take.2.final.wav" loses "wav" and keeps
    // what follows the dot before it, "final". A name without a dot is used whole. A missing name
    // or one that is not text, such as the number 5, falls back to "audio".
    const Case cases[] = {{TCValue("drums.wav"), "drums"}, {TCValue("take.2.final.wav"), "final"},
        {TCValue("plain"), "plain"}, {TCValue(), "audio"}, {TCValue(5), "audio"}};
    for (const Case &c : cases) {
        auto audio = TesselObject::make<AudioFile>();
        if (c.fileName.isNull())
            audio->dictionary().remove("name");
        else
            audio->dictionary().insert("name", c.fileName);
        // Neither starting name ends in an underscore and a number, so neither can influence the
        // numbering.
        TesselObjectPtr first = makeEvent(0, 1, "event");
        TesselObjectPtr second = makeEvent(0, 1, "x");
        EXPECT_EQ(audio->nextLinkedObjectPostfixNumber(), 1);
        // With true the object is renamed to stem, underscore and next free number. The first
        // becomes "drums_1" for "drums.wav", which makes the next number 2 for the second.
        audio->registerLinkedObject(first, true);
        EXPECT_EQ(first->valueForKey("name"), TCValue(QStringLiteral("%1_1").arg(c.base)));
        audio->registerLinkedObject(second, true);
        EXPECT_EQ(second->valueForKey("name"), TCValue(QStringLiteral("%1_2").arg(c.base)));
        // Registering again neither adds nor renames.
        second->setValueForKey(TCValue("kept"), "name");
        audio->registerLinkedObject(second, true);
        // A null object is ignored and leaves no entry, so the size below stays 2.
        audio->registerLinkedObject(nullptr, true);
        EXPECT_EQ(second->valueForKey("name"), TCValue("kept"));
        EXPECT_EQ(audio->registeredLinkedObjects().size(), 2u);
    }

    auto audio = TesselObject::make<AudioFile>();
    TesselObjectPtr huge = makeEvent(0, 1, "x_99999999999");
    // With false the object keeps its name, and the number at its end still counts. 99999999999
    // does not fit in 32 bits, so the next number stops at 2147483647 instead of wrapping to a
    // negative one.
    audio->registerLinkedObject(huge, false);
    EXPECT_EQ(audio->nextLinkedObjectPostfixNumber(), INT32_MAX); // saturated
    audio->unregisterLinkedObject(huge.get());
    EXPECT_TRUE(audio->registeredLinkedObjects().empty());
    // An empty registry is still written, as an empty array, so the key is present in the form
    // either way.
    EXPECT_EQ(audio->xmlDictionary().value("registeredLinkedObjectIDS"), TCValue(TCArray()));
}

TEST(ObjectKinds, AFreedLinkedObjectLeavesTheSavedIds)
{
    auto audio = TesselObject::make<AudioFile>();
    // Plants a dictionary entry under the registry's own name. It must neither reach the saved
    // form nor be taken for a registered object.
    audio->dictionary().insert("registeredLinkedObjects", TCValue(TCArray{1}));
    TesselObjectPtr folder = makeSequence(0, {audio});
    TesselObjectPtr kept = TesselObject::make();
    audio->registerLinkedObject(kept, false);
    TesselObjectPtr freed = TesselObject::make();
    // The id is copied now because the object no longer exists when the last comparisons are made.
    const QString freedID = freed->uuid();
    audio->registerLinkedObject(freed, false);

    // Goes through the folder each time instead of asking the file itself, so a form the folder
    // has kept from an earlier call would show up as stale ids.
    auto savedIDs = [&folder] {
        const TCValue children = folder->xmlDictionary().value("subObjects");
        return children.value(0).value("registeredLinkedObjectIDS");
    };
    // Ids come in the order of registration. This first call also gives the folder the chance to
    // keep a form that still names the object about to be freed.
    EXPECT_EQ(savedIDs(), TCValue(TCArray{TCValue(kept->uuid()), TCValue(freedID)}));
    EXPECT_FALSE(
        folder->xmlDictionary().value("subObjects").value(0).dictionary().contains(u"registeredLinkedObjects"));
    // Drops the last owner. The registry must hold its objects weakly, or this would not free the
    // object and its id would stay in the list. No call to the file announces the loss.
    freed.reset();
    EXPECT_EQ(audio->registeredLinkedObjects(), TesselObjectList({kept}));
    // The cached form of the folder holding the file does not hide the change.
    EXPECT_EQ(savedIDs(), TCValue(TCArray{TCValue(kept->uuid())}));
    // Reading never restores the registry.
    auto reread = std::static_pointer_cast<AudioFile>(TesselObject::objectFromXMLDictionary(audio->xmlDictionary()));
    // The form that was read does contain the id of `kept`, but it is not turned back into an
    // entry, so writing the reread file again gives an empty array until objects register anew.
    EXPECT_TRUE(reread->registeredLinkedObjects().empty());
    EXPECT_EQ(reread->xmlDictionary().value("registeredLinkedObjectIDS"), TCValue(TCArray()));
}

} // namespace
