#include "TesselDocumentModel.h"

#include "TOObjectModelInternal.h"

#include "TesselCore/PropertyList/TCPropertyListInternal.h"
#include "TesselCore/TCFiles.h"
#include "TesselCore/TCHeapSettings.h"
#include "TesselCore/TCPropertyList.h"

#include <QtCore/QFileInfo>

using namespace TODetail;

const QString TesselCoreErrorDomain = QStringLiteral("TesselCoreErrorDomain");

namespace {

/// Whether the value, or anything inside it, is a text with a NUL.
bool needsSanitizing(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Text:
        return value.textView().contains(QChar(u'\0'));
    case TCValueType::Array:
        for (const TCValue &element : value.array()) {
            if (needsSanitizing(element))
                return true;
        }
        return false;
    case TCValueType::Dictionary:
        for (const TCDictionaryEntry &entry : value.dictionary()) {
            if (needsSanitizing(entry.value))
                return true;
        }
        return false;
    default:
        return false;
    }
}

/// Counts the element references of the value as a tree, stopping once the count passes `limit`.
/// Writers store every array or dictionary once per place it occurs, so the count of a file's
/// value cannot pass its byte count; a binary file whose containers are referenced from several
/// places can describe a tree far larger than itself, which would be built and saved in full.
std::int64_t expandedReferences(const TCValue &value, std::int64_t limit, std::int64_t count = 0)
{
    // Scalars add one each and need no visit: only nested containers are walked.
    const auto visit = [&](const TCValue &element) {
        if (element.isArray() || element.isDictionary())
            count = expandedReferences(element, limit, count);
        return count <= limit;
    };
    if (value.isArray()) {
        count += value.array().size();
        if (count > limit)
            return count;
        for (const TCValue &element : value.array()) {
            if (!visit(element))
                return count;
        }
    } else if (value.isDictionary()) {
        count += value.dictionary().size();
        if (count > limit)
            return count;
        for (const TCDictionaryEntry &entry : value.dictionary()) {
            if (!visit(entry.value))
                return count;
        }
    }
    return count;
}

/// Whether the bytes are a UTF-8 byte order mark followed by nothing but blanks.
bool isByteOrderMarkAlone(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    for (const char c : bytes.sliced(3)) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

/// Whether an object of the root's "objects" sits below the deepest level the model allows.
/// Without recursion: the bytes come from outside.
bool nestsTooDeeply(const TCValue *objects)
{
    if (!objects || !objects->isArray())
        return false;
    std::vector<std::pair<const TCValue *, int>> open;
    for (const TCValue &element : objects->array())
        open.emplace_back(&element, 0);
    while (!open.empty()) {
        const auto [form, level] = open.back();
        open.pop_back();
        if (!form->isDictionary())
            continue;
        if (level > TesselObject::maximumTreeLevel)
            return true;
        const TCValue *children = form->dictionary().findKey(Keys::subObjects());
        if (children && children->isArray())
            for (const TCValue &child : children->array())
                open.emplace_back(&child, level + 1);
    }
    return false;
}

TesselError withFileName(const QString &path, const TesselError &error)
{
    return TesselError(error.domain(), error.code(),
        QStringLiteral("The document “%1” could not be read: %2").arg(QFileInfo(path).fileName(), error.message()),
        error);
}

} // namespace

TCValue TCSanitizedPropertyListValue(const TCValue &value)
{
    if (!needsSanitizing(value))
        return value;
    switch (value.type()) {
    case TCValueType::Text: {
        const QStringView text = value.textView();
        return TCValue(text.first(text.indexOf(QChar(u'\0'))).toString());
    }
    case TCValueType::Array: {
        TCArray array = value.array();
        for (TCValue *it = array.mutableBegin(); it != array.mutableEnd(); ++it) {
            if (needsSanitizing(*it))
                *it = TCSanitizedPropertyListValue(*it);
        }
        return TCValue(std::move(array));
    }
    case TCValueType::Dictionary: {
        TCDictionary dictionary = value.dictionary();
        for (qsizetype i = 0; i < dictionary.size(); ++i) {
            if (needsSanitizing(dictionary.valueAt(i)))
                dictionary.mutableValueAt(i) = TCSanitizedPropertyListValue(dictionary.valueAt(i));
        }
        return TCValue(std::move(dictionary));
    }
    default:
        return value;
    }
}

void TesselDocumentModel::setSessionValueForKey(const TCValue &value, const TCKey &key)
{
    if (value.isNull())
        m_sessionValues.remove(key.view());
    else
        m_sessionValues.insert(key, value);
}

std::unique_ptr<TesselDocumentModel> TesselDocumentModel::fromData(QByteArrayView bytes, TesselError *error)
{
    // What the read may take of the heap at most: a binary file holds its values more densely.
    TCAdviseHeapGrowth(std::size_t(bytes.size()) * (bytes.startsWith("bplist") ? 4 : 2));
    TesselError parseError;
    // The codec's format sniffing reads one byte past the end of such input; it is empty anyway.
    // Whatever the writer writes, the reader reads: the parse is not recursive, so the writer's
    // bound costs no stack here, and the object levels are checked below.
    TCPropertyList::ReadOptions options;
    options.maximumDepth = TCPropertyListInternal::maximumWriteDepth;
    TCPropertyListShape shape;
    options.shape = &shape;
    // The forms of objects that carry only some of their keys are completed where they are.
    options.dictionaryCapacity = &plainFormCapacity;
    TCValue root = TCPropertyList::read(isByteOrderMarkAlone(bytes) ? QByteArrayView() : bytes, &parseError, options);
    if (!root.isDictionary()) {
        if (error) {
            *error = parseError.isSet() ? parseError
                                        : TesselError(TesselCoreErrorDomain, RootIsNotADictionary,
                                            QStringLiteral("Root of a .tessel document must be a dictionary"));
        }
        return nullptr;
    }
    // Only the binary form can refer to one container from several places; XML spells out each.
    // Unshared, every element costs at least one byte of reference, so the bound holds.
    const std::int64_t limit = std::int64_t(bytes.size()) + 64;
    if (shape.sharesContainers && expandedReferences(root, limit) > limit) {
        TesselError::set(error, TesselCoreErrorDomain, RepeatsSharedEntries,
            QStringLiteral("The document refers to shared entries more often than its size allows"));
        return nullptr;
    }
    // An object of level n is a dictionary at nesting 3 + 2n (root, "objects", then a dictionary and
    // its "subObjects" per level): shallower input needs no walk.
    const bool mayNestTooDeeply = shape.deepestNesting > 3 + 2 * TesselObject::maximumTreeLevel;
    if (mayNestTooDeeply && nestsTooDeeply(root.dictionary().find(u"objects"))) {
        TesselError::set(error, TesselCoreErrorDomain, NestsTooDeeply,
            QStringLiteral("Objects nest deeper than %1 levels").arg(TesselObject::maximumTreeLevel));
        return nullptr;
    }
    if (const TCValue *objects = root.dictionary().find(u"objects"); objects && !objects->isArray()) {
        TesselError::set(error, TesselCoreErrorDomain, ObjectsAreNotAList,
            QStringLiteral("The document's \"objects\" is not a list of objects"));
        return nullptr;
    }
    auto model = std::make_unique<TesselDocumentModel>();
    // The value just read is this reading's own: its forms become the objects' values.
    TCDictionary &dictionary = root.mutableDictionary();
    TCValue objects = dictionary.take(u"objects");
    model->m_sessionValues = std::move(dictionary);
    if (objects.isArray())
        model->m_objects = TesselObject::objectsFromOwnedXMLDictionaries(objects.mutableArray());
    return model;
}

std::unique_ptr<TesselDocumentModel> TesselDocumentModel::fromFile(const QString &path, TesselError *error)
{
    QByteArray bytes;
    TesselError readError;
    if (!TCReadRegularFile(path, MaximumFileSize, &bytes, &readError)) {
        if (error)
            *error = readError;
        return nullptr;
    }
    TesselError parseError;
    std::unique_ptr<TesselDocumentModel> model = fromData(bytes, &parseError);
    if (!model && error)
        *error = withFileName(path, parseError);
    return model;
}

TCDictionary TesselDocumentModel::rootDictionary() const
{
    TCDictionary root = m_sessionValues;
    TCArray objects;
    objects.reserve(qsizetype(m_objects.size()));
    for (const TesselObjectPtr &object : m_objects) {
        if (object)
            objects.append(TCValue(object->xmlDictionary()));
    }
    root.insert(Keys::objects(), TCValue(std::move(objects)));
    return root;
}

QByteArray TesselDocumentModel::dataRepresentation(TesselError *error) const
{
    return dataRepresentation(rootDictionary(), error);
}

QByteArray TesselDocumentModel::dataRepresentation(const TCDictionary &root, TesselError *error)
{
    // The same bytes as writing `TCSanitizedPropertyListValue` of the root, in one pass over each text.
    TCPropertyList::WriteOptions options;
    options.textsEndAtNUL = true;
    TesselError writeError;
    QByteArray bytes = TCPropertyList::writeXML(TCValue(root), options, &writeError);
    if (bytes.isEmpty()) {
        if (error)
            *error = writeError.isSet() ? writeError
                                        : TesselError(TCPropertyList::errorDomain(), TCPropertyList::NotWritable,
                                            QStringLiteral("The document could not be written as a property list"));
        return {};
    }
    return bytes;
}

bool TesselDocumentModel::writeToFile(const QString &path, TesselError *error) const
{
    const QByteArray bytes = dataRepresentation(error);
    if (bytes.isEmpty())
        return false;
    return TCWriteFileAtomically(path, bytes, error);
}
