/*
 * Keeps the facts about linked files as keyed values of the object, so most accessors just convert
 * between a C++ type and a dictionary value. Audio files add state outside the dictionary: a list
 * of weak references to the objects linked to them. Registering an object can also name it, using
 * a number derived from the names of those already listed. Changes to that list advance the
 * volatile-form epoch, because the XML form is made from it and carries the linked objects' ids.
 */
#include "DataFile.h"

#include "TOValueReading.h"

#include <algorithm>
#include <limits>

TESSEL_REGISTER_OBJECT_KIND(DataFile, "TesselObject")
TESSEL_REGISTER_OBJECT_KIND(AudioFile, "DataFile")
TESSEL_REGISTER_OBJECT_KIND(VideoFile, "DataFile")
TESSEL_REGISTER_OBJECT_KIND(MIDIFile, "DataFile")
TESSEL_REGISTER_OBJECT_KIND(MusicXMLFile, "DataFile")
TESSEL_REGISTER_OBJECT_KIND(TextFile, "DataFile")
TESSEL_REGISTER_OBJECT_KIND(FFTFile, "DataFile")

// -------------------------------------------------------------------------------------------------
// DataFile

QString DataFile::filePath() const
{
    return textForKey(u"filePath");
}

void DataFile::setFilePath(const QString &path)
{
    setValueForKey(TCValue(path), TCKey("filePath"));
}

std::int64_t DataFile::integerForKey(QAnyStringView key) const
{
    // The conversion is left to the shared reading function, as in the real and bool readers
    // below, so values of other types follow the same rules here as elsewhere.
    return TOReadInteger(valueForKey(key));
}

double DataFile::realForKey(QAnyStringView key) const
{
    return TOReadReal(valueForKey(key));
}

bool DataFile::boolForKey(QAnyStringView key) const
{
    return TOReadBool(valueForKey(key));
}

QString DataFile::textForKey(QAnyStringView key) const
{
    const TCValue value = valueForKey(key);
    // No conversion takes place: a number stored under the key answers a null string, not its
    // digits.
    return value.isText() ? value.text() : QString();
}

// -------------------------------------------------------------------------------------------------
// AudioFile

QStringList AudioFile::fileTypes() const
{
    // Extensions are given in lower case and without the dot, here and in the other kinds.
    return {QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("wav"),
        QStringLiteral("wave")};
}

void AudioFile::setChannelCount(std::int64_t count)
{
    // std::int64_t is long on some platforms and long long on others; the cast hands TCValue the
    // same type on both. The count is stored as given, with no range check.
    setValueForKey(TCValue(static_cast<long long>(count)), TCKey("channelCount"));
}

void AudioFile::setBitDepth(std::int64_t depth)
{
    setValueForKey(TCValue(static_cast<long long>(depth)), TCKey("bitDepth"));
}

void AudioFile::setSampleRate(double rate)
{
    setValueForKey(TCValue(rate), TCKey("sampleRate"));
}

TesselObjectList AudioFile::registeredLinkedObjects() const
{
    // Each answer holds strong references, so the listed objects stay alive as long as the caller
    // keeps the list. Expired entries are skipped but stay in the registry, as this method is
    // const.
    TesselObjectList objects;
    for (const TesselObjectWeakPtr &weak : m_linkedObjects) {
        if (TesselObjectPtr object = weak.lock())
            objects.push_back(std::move(object));
    }
    return objects;
}

void AudioFile::registerLinkedObject(const TesselObjectPtr &object, bool rename)
{
    if (!object)
        return;
    // Dead entries are dropped first, so the list does not grow with objects long gone.
    std::erase_if(m_linkedObjects, [](const TesselObjectWeakPtr &weak) { return weak.expired(); });
    // Identity decides, not name or id. An object already known returns early and is not renamed,
    // even when `rename` is set.
    const bool known = std::any_of(m_linkedObjects.begin(), m_linkedObjects.end(),
        [&object](const TesselObjectWeakPtr &weak) { return weak.lock() == object; });
    if (known)
        return;
    m_linkedObjects.push_back(object);
    // The list is not a keyed value, so no setter announces its change; the object is marked and
    // the epoch advanced by hand.
    markReferencedByVolatileForm(*object);
    bumpVolatileFormEpoch();
    if (!rename)
        return;

    // "audio" serves when the file has no text name. "drums.wav" splits into two parts and gives
    // "drums"; with three or more, the part before the last is taken, so "my.drums.wav" gives
    // "drums" as well.
    QString base = QStringLiteral("audio");
    const TCValue name = valueForKey(u"name");
    if (name.isText()) {
        const QStringList parts = name.text().split(u'.');
        base = parts.size() >= 3 ? parts.at(parts.size() - 2) : parts.first();
    }
    // The object is already in the registry here, so its present name counts too: one called
    // "kick_7" becomes number 8 if no other name ends higher.
    const std::int32_t number = nextLinkedObjectPostfixNumber();
    object->setValueForKey(TCValue(QStringLiteral("%1_%2").arg(base).arg(number)), TCKey("name"));
}

void AudioFile::unregisterLinkedObject(const TesselObject *object)
{
    // Expired entries go along with the match, so the epoch can advance even when `object` itself
    // was not registered. A null `object` matches no live entry and merely prunes.
    const auto removed = std::erase_if(m_linkedObjects, [object](const TesselObjectWeakPtr &weak) {
        const TesselObjectPtr live = weak.lock();
        return !live || live.get() == object;
    });
    if (removed > 0)
        bumpVolatileFormEpoch();
}

std::int32_t AudioFile::nextLinkedObjectPostfixNumber() const
{
    const TesselObjectList objects = registeredLinkedObjects();
    if (objects.empty())
        return 1;
    // Starting from the lowest value lets the first name set the maximum, even with a negative
    // number.
    std::int64_t largest = std::numeric_limits<std::int64_t>::min();
    for (const TesselObjectPtr &object : objects) {
        const TCValue name = object->valueForKey(u"name");
        const QString text = name.isText() ? name.text() : QString();
        // Without an underscore lastIndexOf answers -1, so the view starts at 0 and the whole name
        // is read. "drums_2" and "drums_10" compare as numbers and lead to 11.
        const QStringView last = QStringView(text).mid(text.lastIndexOf(u'_') + 1);
        largest = std::max<std::int64_t>(largest, TCLenientInteger(last));
    }
    // Names come from documents: saturate instead of overflowing the 32-bit answer.
    const std::int64_t next = TOSaturatingAdd(largest, 1);
    return std::int32_t(std::clamp<std::int64_t>(
        next, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void AudioFile::addToXMLDictionary(TCDictionary &form) const
{
    // The objects themselves are replaced by their ids in the form.
    form.remove(u"registeredLinkedObjects");
    TCArray ids;
    for (const TesselObjectPtr &object : registeredLinkedObjects()) {
        const QString id = object->uuid();
        // An object without an id could not be found again from the form, so it is left out.
        if (!id.isEmpty())
            ids.append(TCValue(id));
    }
    // Written even when empty, so the key is present in each form that passes through here.
    form.insert(TCKey("registeredLinkedObjectIDS"), TCValue(std::move(ids)));
}

// -------------------------------------------------------------------------------------------------
// The other kinds

QStringList VideoFile::fileTypes() const
{
    return {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
}

void VideoFile::setFrameRate(double rate)
{
    // Stored unchecked, like the other numeric facts: a zero or negative rate reaches the
    // dictionary as it is, and readers must allow for it.
    setValueForKey(TCValue(rate), TCKey("frameRate"));
}

void VideoFile::setWidth(std::int64_t width)
{
    setValueForKey(TCValue(static_cast<long long>(width)), TCKey("width"));
}

void VideoFile::setHeight(std::int64_t height)
{
    setValueForKey(TCValue(static_cast<long long>(height)), TCKey("height"));
}

void VideoFile::setHasAudioTrack(bool hasAudioTrack)
{
    setValueForKey(TCValue(hasAudioTrack), TCKey("hasAudioTrack"));
}

QStringList MIDIFile::fileTypes() const
{
    return {QStringLiteral("mid"), QStringLiteral("midi")};
}

void MIDIFile::setMidiFormat(std::int64_t format)
{
    // Reading back goes through integerForKey under this same key, so the spelling here and in the
    // header must stay equal.
    setValueForKey(TCValue(static_cast<long long>(format)), TCKey("midiFormat"));
}

void MIDIFile::setTrackCount(std::int64_t count)
{
    setValueForKey(TCValue(static_cast<long long>(count)), TCKey("trackCount"));
}

void MIDIFile::setDivision(std::int64_t division)
{
    setValueForKey(TCValue(static_cast<long long>(division)), TCKey("division"));
}

QStringList MusicXMLFile::fileTypes() const
{
    return {QStringLiteral("musicxml"), QStringLiteral("xml")};
}

void MusicXMLFile::setPartCount(std::int64_t count)
{
    setValueForKey(TCValue(static_cast<long long>(count)), TCKey("partCount"));
}

QStringList TextFile::fileTypes() const
{
    return {QStringLiteral("txt")};
}

QStringList FFTFile::fileTypes() const
{
    return {QStringLiteral("tesselfft")};
}

void FFTFile::setSampleRate(double rate)
{
    setValueForKey(TCValue(rate), TCKey("sampleRate"));
}

void FFTFile::setFftSize(std::int64_t size)
{
    setValueForKey(TCValue(static_cast<long long>(size)), TCKey("fftSize"));
}

void FFTFile::setHopSize(std::int64_t size)
{
    setValueForKey(TCValue(static_cast<long long>(size)), TCKey("hopSize"));
}

void FFTFile::setWindowType(const QString &type)
{
    // The name is kept as text and not compared with the known window names, so a reader has to
    // cope with an unknown one.
    setValueForKey(TCValue(type), TCKey("windowType"));
}

void FFTFile::setFrameCount(std::int64_t count)
{
    setValueForKey(TCValue(static_cast<long long>(count)), TCKey("frameCount"));
}

void FFTFile::setBinCount(std::int64_t count)
{
    setValueForKey(TCValue(static_cast<long long>(count)), TCKey("binCount"));
}

void FFTFile::setHasPhase(bool hasPhase)
{
    // Stored as a bool value and read back through boolForKey.
    setValueForKey(TCValue(hasPhase), TCKey("hasPhase"));
}

void FFTFile::setSpectrumName(const QString &name)
{
    setValueForKey(TCValue(name), TCKey("spectrumName"));
}
