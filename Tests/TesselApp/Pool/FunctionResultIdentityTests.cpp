/*
 * Checks how function results take over names and ids from the objects they were made from.
 * markSources writes each source's id into its copy under TesselObjectSourceIDKey, subtreeIndex
 * collects objects by id, and adoptSourceIdentities turns marks into ids where the given set
 * allows it. The order matters: adoption has only the marks to go by, so copies must be marked
 * first. The last test runs the whole sequence inside a document, saves it and lets a Python
 * script list the ids found in the file.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Pool/FunctionResultIdentity.h"

#include <TesselPluginAPI/Functions/Function.h>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

// A function reduced to the suffix it reports. An empty suffix makes functionResultSuffix fall
// back to the run name.
class SuffixedFunction : public Function
{
public:
    explicit SuffixedFunction(QString suffix)
        : m_suffix(std::move(suffix))
    { }
    QString resultSuffix() const override { return m_suffix; }

private:
    QString m_suffix;
};

TesselObjectPtr addChild(const TesselObjectPtr &parent, const QString &id)
{
    TesselObjectPtr object = makeObject(id);
    parent->addSubObject(object, false);
    return object;
}

// Adoption takes a set of allowed ids, not objects, so only the keys of the index are needed.
QSet<QString> idsOf(const QHash<QString, TesselObjectPtr> &index)
{
    const QList<QString> keys = index.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

QString markOf(const TesselObject &object)
{
    const TCValue *mark = object.dictionary().find(TesselObjectSourceIDKey);
    return mark && mark->isText() ? mark->text() : QStringLiteral("<none>");
}

TEST(FunctionResultIdentityTest, SuffixPrecedence)
{
    struct Row
    {
        QString own, runName, expected;
    };
    // The function's own suffix wins unless it is empty, and a null string counts the same as "".
    // Otherwise the run name is shortened: Audio2FFT gives a2fft and Reverse gives reve, while ++
    // stays as it is. With neither, the suffix is empty.
    const Row rows[] = {
        {QStringLiteral("rev"), QStringLiteral("Audio2FFT"), QStringLiteral("rev")},
        {QString(), QStringLiteral("Audio2FFT"), QStringLiteral("a2fft")},
        {QStringLiteral(""), QStringLiteral("Reverse"), QStringLiteral("reve")},
        {QString(), QStringLiteral("++"), QStringLiteral("++")},
        {QString(), QString(), QString()},
    };
    for (const Row &row : rows) {
        const SuffixedFunction function(row.own);
        EXPECT_EQ(FunctionResultIdentity::functionResultSuffix(function, row.runName), row.expected)
            << row.own.toStdString() << " / " << row.runName.toStdString();
    }
}

TEST(FunctionResultIdentityTest, NamingRules)
{
    struct Row
    {
        const char *what;
        std::optional<QString> output;
        QStringList inputs;
        // No value means that the rules propose no new name.
        std::optional<QString> expected;
    };
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    // An output that has no name, or a placeholder such as "untitled" or "tessel12", is named
    // after the first input: A and B with the suffix rev give A_rev. An output named like an input
    // builds on that name instead, so B gives B_rev. Any other name is left alone, and the
    // placeholder is matched with case. Without inputs there is nothing to build a name from.
    const Row rows[] = {
        {"untitled output", QStringLiteral("untitled"), ab, QStringLiteral("A_rev")},
        {"no output name", std::nullopt, ab, QStringLiteral("A_rev")},
        {"named like the second input", QStringLiteral("B"), ab, QStringLiteral("B_rev")},
        {"a name of its own", QStringLiteral("Chorale"), ab, std::nullopt},
        {"not exactly untitled", QStringLiteral("Untitled"), ab, std::nullopt},
        {"tessel-numbered output", QStringLiteral("tessel12"), ab, QStringLiteral("A_rev")},
        {"no copied inputs", QStringLiteral("untitled"), {}, std::nullopt},
        {"no inputs, no name", std::nullopt, {}, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(
            FunctionResultIdentity::functionResultName(row.output, row.inputs, QStringLiteral("rev")), row.expected)
            << row.what;
}

TEST(FunctionResultIdentityTest, MarksPairSubObjectsByPositionWithoutNotifying)
{
    // The copy has one sub-object more than its source; the source's second child has no id.
    const TesselObjectPtr original = makeObject(QStringLiteral("S"));
    addChild(original, QStringLiteral("S1"));
    // Removing the id from the dictionary gives a source that can still be paired but has nothing
    // to hand over.
    addChild(original, QStringLiteral("S2"))->dictionary().remove(u"id");
    const TesselObjectPtr copy = makeObject(QStringLiteral("C"));
    for (const char *id : {"C1", "C2", "C3"})
        addChild(copy, QString::fromLatin1(id));
    // Taken after the copy is fully built, so that any later change of the revision can only come
    // from marking.
    const std::uint64_t revision = copy->valueRevision();

    FunctionResultIdentity::markSources(*copy, *original);

    EXPECT_EQ(markOf(*copy), QStringLiteral("S"));
    EXPECT_EQ(markOf(*copy->subObjects()[0]), QStringLiteral("S1"));
    // The pair exists but its source has no id, so the mark is there and empty.
    EXPECT_EQ(markOf(*copy->subObjects()[1]), QString());
    // No source child stands at this position, so the copy's third child gets no mark.
    EXPECT_EQ(markOf(*copy->subObjects()[2]), QStringLiteral("<none>"));
    // Marking must not count as a change of value, and the mark must stay out of the form that is
    // saved.
    EXPECT_EQ(copy->valueRevision(), revision);
    EXPECT_FALSE(copy->xmlDictionary().contains(TesselObjectSourceIDKey));

    // The other way round: only the pairs that exist are marked, the source's extra child is left.
    const TesselObjectPtr shortCopy = makeObject(QStringLiteral("D"));
    addChild(shortCopy, QStringLiteral("D1"));
    FunctionResultIdentity::markSources(*shortCopy, *original);
    EXPECT_EQ(markOf(*shortCopy->subObjects()[0]), QStringLiteral("S1"));
}

// The walk meets A, its child D, its child A, the later root D and then N. An id met again
// replaces the earlier entry, so A ends at the child and D at the later root. The object without
// an id is left out, which makes two entries.
TEST(FunctionResultIdentityTest, SubtreeIndexKeepsTheObjectMetLast)
{
    const TesselObjectPtr first = makeObject(QStringLiteral("A"));
    const TesselObjectPtr nestedTwin = addChild(first, QStringLiteral("D"));
    const TesselObjectPtr sameAsParent = addChild(first, QStringLiteral("A"));
    const TesselObjectPtr laterTwin = makeObject(QStringLiteral("D"));
    const TesselObjectPtr noID = makeObject(QStringLiteral("N"));
    noID->dictionary().remove(u"id");

    const QHash<QString, TesselObjectPtr> index = FunctionResultIdentity::subtreeIndex({first, laterTwin, noID});

    EXPECT_EQ(index.size(), 2);
    EXPECT_EQ(index.value(QStringLiteral("A")), sameAsParent);
    EXPECT_EQ(index.value(QStringLiteral("D")), laterTwin);
}

TEST(FunctionResultIdentityTest, OneEventIntoTwoResultsOnlyTheFirstTakesTheID)
{
    const TesselObjectPtr event = makeObject(QStringLiteral("E"));
    const TesselObjectPtr first = event->copy();
    const TesselObjectPtr second = event->copy();
    // A copy starts with an id of its own. It is kept here to show that the second result still
    // has it after adoption.
    const QString secondID = second->uuid();
    FunctionResultIdentity::markSources(*first, *event);
    FunctionResultIdentity::markSources(*second, *event);
    // A result that stands for no replaced object, and one whose mark is not text.
    const TesselObjectPtr stranger = makeObject(QStringLiteral("X"));
    stranger->dictionary().insert(TCKey(TesselObjectSourceIDKey), TCValue(QStringLiteral("elsewhere")));
    const TesselObjectPtr oddMark = makeObject(QStringLiteral("O"));
    oddMark->dictionary().insert(TCKey(TesselObjectSourceIDKey), TCValue(qint64(7)));

    const QSet<QString> adoptable = idsOf(FunctionResultIdentity::subtreeIndex({event}));
    // A copy of an object without an id carries an empty mark, which names nothing to take over.
    const TesselObjectPtr fromNoID = makeObject(QStringLiteral("F"));
    fromNoID->dictionary().insert(TCKey(TesselObjectSourceIDKey), TCValue(QString()));
    // The empty id is put into the allowed set on purpose: fromNoID must be refused because its
    // mark is empty, not because the set lacks it.
    const QSet<QString> adopted = FunctionResultIdentity::adoptSourceIdentities(
        {first, second, stranger, oddMark, fromNoID}, adoptable | QSet<QString>{QString()});

    EXPECT_EQ(adopted, QSet<QString>{QStringLiteral("E")});
    EXPECT_EQ(first->uuid(), QStringLiteral("E"));
    // Both copies are marked with E, but the first has already taken it, and two results may not
    // share one id.
    EXPECT_EQ(second->uuid(), secondID);
    EXPECT_EQ(stranger->uuid(), QStringLiteral("X"));
    EXPECT_EQ(fromNoID->uuid(), QStringLiteral("F"));
    // A text mark is used up by adoption even if no id was taken over, so refused results lose
    // theirs too.
    for (const TesselObjectPtr &result : {first, second, stranger, fromNoID})
        EXPECT_FALSE(result->dictionary().contains(TesselObjectSourceIDKey)) << result->uuid().toStdString();
    // A mark that is not text is neither followed nor removed.
    EXPECT_TRUE(oddMark->dictionary().contains(TesselObjectSourceIDKey));
}

TEST(FunctionResultIdentityTest, AdoptionWalksParentsFirstAndRemapsSelfLinks)
{
    const TesselObjectPtr sequence = makeObject(QStringLiteral("S"));
    const TesselObjectPtr event = addChild(sequence, QStringLiteral("E"));
    const TesselObjectPtr result = event->copy();
    const TesselObjectPtr inner = addChild(result, QStringLiteral("inner"));
    FunctionResultIdentity::markSources(*result, *event);
    // Gives the child the same mark as its parent. Since parents are visited first, result takes E
    // and inner finds it already taken.
    inner->dictionary().insert(TCKey(TesselObjectSourceIDKey), TCValue(QStringLiteral("E")));
    const QString oldID = result->uuid();
    // This link points at the result itself by its old id, so it has to follow the change to E.
    result->setValueForKey(TCValue(linkValue(oldID, QStringLiteral("absolute:start"))), TCKey("audioStartLink"));
    // This link points at another object and must stay on S, even though S is in the allowed set.
    result->setValueForKey(TCValue(linkValue(QStringLiteral("S"), QStringLiteral("pitch"))), TCKey("pitchLink"));
    // Asking for the form before adoption makes sure that there is an old one, so the last check
    // shows that a new form is built.
    const TCDictionary formBefore = result->xmlDictionary();

    const QSet<QString> adopted
        = FunctionResultIdentity::adoptSourceIdentities({result}, {QStringLiteral("S"), QStringLiteral("E")});

    // S was allowed too, but no object carries it as a mark, so it is not reported as adopted.
    EXPECT_EQ(adopted, QSet<QString>{QStringLiteral("E")});
    EXPECT_EQ(result->uuid(), QStringLiteral("E"));
    EXPECT_EQ(inner->uuid(), QStringLiteral("inner"));
    EXPECT_FALSE(inner->dictionary().contains(TesselObjectSourceIDKey));
    EXPECT_EQ(result->valueForKey(u"audioStartLink").dictionary().find(u"sourceID")->text(), QStringLiteral("E"));
    EXPECT_EQ(result->valueForKey(u"pitchLink").dictionary().find(u"sourceID")->text(), QStringLiteral("S"));
    // The cached form went with the old id.
    EXPECT_EQ(formBefore.find(u"id")->text(), oldID);
    EXPECT_EQ(result->xmlDictionary().find(u"id")->text(), QStringLiteral("E"));
}

// Lists every object of a saved document, with any object that still carries the source mark.
const char *const markScript = R"PY(
import plistlib, sys
root = plistlib.load(open(sys.argv[1], "rb"))
marked, ids = [], []
def walk(value):
    if isinstance(value, dict):
        if "_sourceID" in value:
            marked.append(value.get("id"))
        if "type" in value and "id" in value:
            ids.append(value["id"])
        for v in value.values():
            walk(v)
    elif isinstance(value, list):
        for v in value:
            walk(v)
walk(root)
assert not marked, marked
print(" ".join(sorted(ids)))
)PY";

using FunctionResultPeerTest = PoolTest;

TEST_F(FunctionResultPeerTest, SavedDocumentHoldsNoSourceMarkAfterMarkAndAdopt)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq"), QStringLiteral("Voices")));
    const TesselObjectPtr e1 = child(sequence, QStringLiteral("e1"));
    const TesselObjectPtr e2 = child(sequence, QStringLiteral("e2"));
    child(sequence, QStringLiteral("e3"));
    child(e2, QStringLiteral("e2a"));

    // Results replacing e1 and e2 inside the sequence: e1 became two results.
    std::vector<TesselObjectPtr> results;
    // e1 is listed twice: results[0] will take its id, and results[1] has to keep the one it got
    // when copied.
    for (const TesselObjectPtr &source : {e1, e1, e2}) {
        TesselObjectPtr copy = source->copy();
        FunctionResultIdentity::markSources(*copy, *source);
        results.push_back(copy);
    }
    // e2a comes in through the subtree of e2, so the nested copy can take its id as well. e3 is
    // not replaced and stays out of the set.
    const QSet<QString> adoptable = idsOf(FunctionResultIdentity::subtreeIndex({e1, e2}));
    // The originals leave the sequence before the results adopt their ids, so that no two objects
    // in the document answer to the same id.
    sequence->removeSubObject(e1, false);
    sequence->removeSubObject(e2, false);
    for (const TesselObjectPtr &result : results)
        sequence->addSubObject(result, false);
    const QString twinID = results[1]->uuid();
    EXPECT_EQ(FunctionResultIdentity::adoptSourceIdentities(results, adoptable),
        (QSet<QString>{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e2a")}));

    // A new top-level result keeps its own id; a marked copy that never went through adoption still
    // carries its mark in memory, which the saved form leaves out.
    const TesselObjectPtr added = sequence->copy();
    FunctionResultIdentity::markSources(*added, *sequence);
    // With an empty set no id may be taken over, though the copy and its children are all marked.
    EXPECT_TRUE(FunctionResultIdentity::adoptSourceIdentities({added}, {}).isEmpty());
    EXPECT_NE(added->uuid(), QStringLiteral("seq"));
    addRoot(added);
    const TesselObjectPtr stray = e1->copy();
    FunctionResultIdentity::markSources(*stray, *e1);
    addRoot(stray);
    // Makes sure that a mark is really present in memory; otherwise the check on the saved file
    // would prove nothing.
    ASSERT_TRUE(stray->dictionary().contains(TesselObjectSourceIDKey));

    const QString saved = m_folder.filePath(QStringLiteral("marks.tessel"));
    const std::optional<QByteArray> bytes = doc.snapshot(saved);
    ASSERT_TRUE(bytes);
    m_folder.write(QStringLiteral("marks.tessel"), *bytes);
    const TesselTest::ProgramResult checked = TesselTest::runPython(QString::fromUtf8(markScript), {saved});
    ASSERT_TRUE(checked.succeeded()) << checked.describe();

    // The script prints one id for each object and not a set, so an id occurring twice would show
    // as a difference.
    QStringList expected{QStringLiteral("seq"), QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e2a"),
        QStringLiteral("e3"), twinID, stray->uuid()};
    // The ids of the added copy are new and cannot be written out here, so they are gathered by
    // walking it. A std::function lets the lambda call itself.
    std::function<void(const TesselObjectPtr &)> collect = [&](const TesselObjectPtr &object) {
        expected.append(object->uuid());
        for (const TesselObjectPtr &sub : object->subObjects())
            collect(sub);
    };
    collect(added);
    // The script sorts its ids too, so the order of objects in the document plays no part.
    expected.sort();
    EXPECT_EQ(QString::fromUtf8(checked.standardOutput.trimmed()), expected.join(QLatin1Char(' ')));
}

} // namespace
