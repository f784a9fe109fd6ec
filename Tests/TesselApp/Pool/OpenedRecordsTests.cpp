// The numbering records an open takes from the object index, and how later walks carry them on.
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/TCPropertyList.h>

using namespace DocumentTesting;

namespace {

using OpenedRecordsTest = DocumentTest;

TCValue eventForm(const QString &id, const QString &name, const TCArray &children = {})
{
    return TCValue(TCDictionary{{TCKey("type"), TCValue("TesselObject")}, {TCKey("id"), TCValue(id)},
        {TCKey("name"), TCValue(name)}, {TCKey("start"), TCValue(0.0)}, {TCKey("duration"), TCValue(1.0)},
        {TCKey("subObjects"), TCValue(children)}});
}

/// A tree with a nested object and an id held twice (the second holder repeats a number too); the
/// open gives the second holder an id of its own.
std::unique_ptr<TesselDocument> openedDocument()
{
    const TCArray objects{eventForm("S", "Sequence", {eventForm("A", "tessel1"), eventForm("B", "tessel2")}),
        eventForm("B", "tessel2"), eventForm("C", "Plain")};
    TCDictionary root;
    root.insert(TCKey("objects"), TCValue(objects));
    return TesselDocument::fromData(TCPropertyList::writeXML(TCValue(root)));
}

TEST_F(OpenedRecordsTest, OpenRecordsEveryIdOnceAndCountsTheRepeat)
{
    const std::unique_ptr<TesselDocument> document = openedDocument();
    ASSERT_TRUE(document);
    const RecordedObjectIDs &ids = document->pool().knownObjectIDs;
    EXPECT_EQ(ids.size(), 5);
    for (const char *id : {"S", "A", "B", "C"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(ids.contains(QStringLiteral("D")));
    const QString second = document->model().objects()[1]->uuid();
    EXPECT_NE(second, QStringLiteral("B"));
    EXPECT_TRUE(ids.contains(second));
    EXPECT_EQ(document->pool().knownNumberedNames,
        (QHash<QString, QString>{{QStringLiteral("A"), QStringLiteral("tessel1")},
            {QStringLiteral("B"), QStringLiteral("tessel2")}, {second, QStringLiteral("tessel2")}}));
    const QString notice = document->notices().functionNotice().value_or(QString());
    EXPECT_TRUE(notice.startsWith(u"Tessel repaired one value")) << notice.toStdString();
    EXPECT_TRUE(notice.contains(u"One object shares its tessel number")) << notice.toStdString();
}

TEST_F(OpenedRecordsTest, RecordsFollowAddedAndRemovedObjectsAfterOpen)
{
    const std::unique_ptr<TesselDocument> document = openedDocument();
    ASSERT_TRUE(document);
    DocumentPool &pool = document->pool();

    // A newcomer is recorded beside the ids taken at the open, and the index may change under them.
    document->model().objects().push_back(makeObject(QStringLiteral("D")));
    document->resetObjectIndex();
    const QList<NameChange> renames = pool.reconcileNumberedNames();
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].id, QStringLiteral("D"));
    EXPECT_EQ(pool.knownObjectIDs.size(), 6);
    EXPECT_TRUE(pool.knownObjectIDs.contains(QStringLiteral("D")));
    EXPECT_TRUE(pool.knownObjectIDs.contains(QStringLiteral("A")));
    // Recording an id already taken at the open changes nothing.
    pool.knownObjectIDs.insert(QStringLiteral("A"));
    EXPECT_EQ(pool.knownObjectIDs.size(), 6);

    // A removed object's id leaves the records.
    TesselObjectList &roots = document->model().objects();
    roots.erase(roots.begin() + 2);
    document->resetObjectIndex();
    EXPECT_TRUE(pool.reconcileNumberedNames().isEmpty());
    EXPECT_EQ(pool.knownObjectIDs.size(), 5);
    EXPECT_FALSE(pool.knownObjectIDs.contains(QStringLiteral("C")));
    EXPECT_TRUE(pool.knownObjectIDs.contains(QStringLiteral("D")));
    EXPECT_EQ(pool.establishNumberedNames(), 1);
}

} // namespace
