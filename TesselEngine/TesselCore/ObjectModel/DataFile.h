#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"

#include <cstdint>
#include <vector>

/// A media or data file the document links to: its path and the few facts read from it when it
/// was imported, all kept as ordinary values. A plain DataFile stands for any other kind of file.
class DataFile : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("DataFile"); }

    /// The path extensions the kind accepts, in order; empty for a plain DataFile (any file).
    virtual QStringList fileTypes() const { return {}; }

    QString filePath() const;
    void setFilePath(const QString &path);

protected:
    std::int64_t integerForKey(QAnyStringView key) const;
    double realForKey(QAnyStringView key) const;
    bool boolForKey(QAnyStringView key) const;
    QString textForKey(QAnyStringView key) const;
};

/// An audio file, with a registry of the objects that play it (held weakly).
class AudioFile : public DataFile
{
public:
    using DataFile::DataFile;

    QString getType() const override { return QStringLiteral("AudioFile"); }
    QStringList fileTypes() const override;

    std::int64_t channelCount() const { return integerForKey(u"channelCount"); }
    void setChannelCount(std::int64_t count);
    std::int64_t bitDepth() const { return integerForKey(u"bitDepth"); }
    void setBitDepth(std::int64_t depth);
    double sampleRate() const { return realForKey(u"sampleRate"); }
    void setSampleRate(double rate);

    /// The registered objects that still exist.
    TesselObjectList registeredLinkedObjects() const;
    /// Adds an object once; with rename, names it after this file ("drums_2"). Null is ignored.
    void registerLinkedObject(const TesselObjectPtr &object, bool rename);
    void unregisterLinkedObject(const TesselObject *object);
    /// One more than the largest number after the last "_" of the registered objects' names; 1
    /// when nothing is registered.
    std::int32_t nextLinkedObjectPostfixNumber() const;

protected:
    void addToXMLDictionary(TCDictionary &form) const override;
    bool isFormVolatile() const override { return true; }

private:
    std::vector<TesselObjectWeakPtr> m_linkedObjects;
};

class VideoFile : public DataFile
{
public:
    using DataFile::DataFile;

    QString getType() const override { return QStringLiteral("VideoFile"); }
    QStringList fileTypes() const override;

    double frameRate() const { return realForKey(u"frameRate"); }
    void setFrameRate(double rate);
    std::int64_t width() const { return integerForKey(u"width"); }
    void setWidth(std::int64_t width);
    std::int64_t height() const { return integerForKey(u"height"); }
    void setHeight(std::int64_t height);
    bool hasAudioTrack() const { return boolForKey(u"hasAudioTrack"); }
    void setHasAudioTrack(bool hasAudioTrack);
};

class MIDIFile : public DataFile
{
public:
    using DataFile::DataFile;

    QString getType() const override { return QStringLiteral("MIDIFile"); }
    QStringList fileTypes() const override;

    std::int64_t midiFormat() const { return integerForKey(u"midiFormat"); }
    void setMidiFormat(std::int64_t format);
    std::int64_t trackCount() const { return integerForKey(u"trackCount"); }
    void setTrackCount(std::int64_t count);
    std::int64_t division() const { return integerForKey(u"division"); }
    void setDivision(std::int64_t division);
};

class MusicXMLFile : public DataFile
{
public:
    using DataFile::DataFile;

    QString getType() const override { return QStringLiteral("MusicXMLFile"); }
    QStringList fileTypes() const override;

    std::int64_t partCount() const { return integerForKey(u"partCount"); }
    void setPartCount(std::int64_t count);
};

class TextFile : public DataFile
{
public:
    using DataFile::DataFile;

    QString getType() const override { return QStringLiteral("TextFile"); }
    QStringList fileTypes() const override;
};

class FFTFile : public DataFile
{
public:
    using DataFile::DataFile;

    QString getType() const override { return QStringLiteral("FFTFile"); }
    QStringList fileTypes() const override;

    double sampleRate() const { return realForKey(u"sampleRate"); }
    void setSampleRate(double rate);
    std::int64_t fftSize() const { return integerForKey(u"fftSize"); }
    void setFftSize(std::int64_t size);
    std::int64_t hopSize() const { return integerForKey(u"hopSize"); }
    void setHopSize(std::int64_t size);
    QString windowType() const { return textForKey(u"windowType"); }
    void setWindowType(const QString &type);
    std::int64_t frameCount() const { return integerForKey(u"frameCount"); }
    void setFrameCount(std::int64_t count);
    std::int64_t binCount() const { return integerForKey(u"binCount"); }
    void setBinCount(std::int64_t count);
    bool hasPhase() const { return boolForKey(u"hasPhase"); }
    void setHasPhase(bool hasPhase);
    QString spectrumName() const { return textForKey(u"spectrumName"); }
    void setSpectrumName(const QString &name);
};
