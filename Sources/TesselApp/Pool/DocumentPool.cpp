#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/TesselDocument.h"

#include <QtCore/QTimer>

DocumentPool::DocumentPool(TesselDocument &document)
    : m_document(document)
{ }

DocumentPool::~DocumentPool() = default;

std::optional<qint64> DocumentPool::tesselNumber(const std::optional<QString> &name)
{
    static const QString prefix = QStringLiteral("tessel");
    if (!name || !name->startsWith(prefix) || name->size() == prefix.size())
        return std::nullopt;
    const QStringView digits = QStringView(*name).sliced(prefix.size());
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

namespace {
template <class Visit> void walk(const TesselObjectPtr &object, const Visit &visit)
{
    visit(*object);
    for (const TesselObjectPtr &child : object->subObjects())
        walk(child, visit);
}
} // namespace

int DocumentPool::establishNumberedNames()
{
    QSet<QString> ids;
    QHash<QString, QString> names;
    QSet<qint64> seen;
    int repeats = 0;
    if (m_document.isObjectIndexBuilt())
        ids.reserve(m_document.objectIndex().size());
    for (const TesselObjectPtr &root : m_document.model().objects())
        walk(root, [&](const TesselObject &object) {
            const QString id = object.uuid();
            ids.insert(id);
            const TCValue name = object.valueForKey(u"name");
            if (!name.isText())
                return;
            const std::optional<qint64> number = tesselNumber(name.text());
            if (!number)
                return;
            names.insert(id, name.text());
            if (seen.contains(*number))
                ++repeats;
            else
                seen.insert(*number);
        });
    knownNumberedNames = std::move(names);
    knownObjectIDs = std::move(ids);
    return repeats;
}

void DocumentPool::resetAfterStructuralEdit()
{
    cachedRoots.reset();
    cachedNodeIndex.reset();
    m_document.resetObjectIndex();
    ++poolTreeRevision;
    scheduleNumberedNameReconcile();
}

void DocumentPool::stopWork()
{
    if (missingFileWatch != nullptr)
        missingFileWatch->stop();
}
