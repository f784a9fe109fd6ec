#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"
#include "TesselCore/TCValue.h"
#include "TesselCore/TesselError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <memory>
#include <vector>

/// "TesselCoreErrorDomain"
extern const QString TesselCoreErrorDomain;

/// The object-model side of a document: its top-level objects in order and its session values,
/// with the reading and writing of the `.tessel` property list (a root dictionary whose "objects"
/// holds the top-level dictionary forms, every other key a session value).
class TesselDocumentModel
{
public:
    enum ErrorCode {
        RootIsNotADictionary = 1,
        /// A binary file whose containers are referenced from more places than its size allows.
        RepeatsSharedEntries = 2,
        /// Objects below `TesselObject::maximumTreeLevel`, which the model never builds.
        NestsTooDeeply = 3,
        /// A root whose "objects" is there but is no list: reading it as none would lose them unsaid.
        ObjectsAreNotAList = 4,
    };
    /// Files larger than this are refused unread.
    static constexpr qint64 MaximumFileSize = qint64(1) << 30;

    TesselDocumentModel() = default;

    /// The top-level objects; callers add, remove and reorder them directly.
    TesselObjectList &objects() { return m_objects; }
    const TesselObjectList &objects() const { return m_objects; }

    const TCDictionary &sessionValues() const { return m_sessionValues; }
    TCValue sessionValueForKey(QAnyStringView key) const { return m_sessionValues.value(key); }
    /// Null removes the key.
    void setSessionValueForKey(const TCValue &value, const TCKey &key);

    /// Reads a document from property-list bytes (XML or binary). Null with the codec's error for
    /// bytes that are no property list, with code 1 for a root that is not a dictionary, and with
    /// code 2 for a binary file that expands beyond its size through shared containers, and with
    /// code 4 for an "objects" that is not a list.
    static std::unique_ptr<TesselDocumentModel> fromData(QByteArrayView bytes, TesselError *error = nullptr);
    /// Reads a regular file of at most MaximumFileSize bytes; errors name the file.
    static std::unique_ptr<TesselDocumentModel> fromFile(const QString &path, TesselError *error = nullptr);

    /// The document as an XML property list (texts cut at a NUL); empty with the writer's error.
    QByteArray dataRepresentation(TesselError *error = nullptr) const;
    /// `dataRepresentation` of a root taken earlier (`rootDictionary`), on any thread: the root shares
    /// nothing that later edits of the objects change.
    static QByteArray dataRepresentation(const TCDictionary &root, TesselError *error = nullptr);
    /// Writes atomically: a failure leaves the previous file as it was.
    bool writeToFile(const QString &path, TesselError *error = nullptr) const;

    /// The root dictionary that is written (before sanitising).
    TCDictionary rootDictionary() const;

private:
    TesselObjectList m_objects;
    TCDictionary m_sessionValues;
};

/// Texts cut before their first NUL, recursively through arrays and dictionaries (keys unchanged).
/// Only branches that hold such a text are copied; everything else is shared with the input.
TCValue TCSanitizedPropertyListValue(const TCValue &value);
