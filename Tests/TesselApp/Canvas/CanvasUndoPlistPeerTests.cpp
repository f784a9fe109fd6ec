#include "GestureTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QFile>

#include <functional>

using namespace GestureTesting;

namespace {

// The saved object trees (ids, values and the kinds of the values, children in order) and the
// layers' objects of the timeline record, as `state(path)`, with `differences(a, b)`.
const char *const stateScript = R"PY(
import plistlib, sys
def load(path):
    return plistlib.load(open(path, 'rb'))
def typed(value):
    if isinstance(value, dict):
        return ('dict', tuple((k, typed(v)) for k, v in value.items()))
    if isinstance(value, list):
        return ('list', tuple(typed(v) for v in value))
    return (type(value).__name__, value)
def tree(obj, seen):
    assert obj['id'] not in seen, 'repeated id ' + obj['id']
    seen.add(obj['id'])
    values = tuple(sorted((k, typed(v)) for k, v in obj.items() if k != 'subObjects'))
    return (obj['id'], values, tuple(tree(s, seen) for s in obj.get('subObjects', [])))
def find_record(node):
    if isinstance(node, dict):
        for k, v in node.items():
            if k == 'tesselZendrySession':
                return v
            r = find_record(v)
            if r is not None: return r
    elif isinstance(node, list):
        for v in node:
            r = find_record(v)
            if r is not None: return r
    return None
def layers(doc):
    record = find_record(doc)
    if record is None:
        return ()
    strips = plistlib.loads(record).get('strips', [])
    return tuple((s['id'], tuple((l['id'], l.get('objectID')) for l in s['layers'])) for s in strips)
def state(path):
    doc = load(path)
    return tuple(tree(o, set()) for o in doc['objects']), layers(doc)
def differences(a, b, where='objects'):
    if a == b:
        return []
    if isinstance(a, tuple) and isinstance(b, tuple) and len(a) == len(b):
        out = []
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, where + '/' + str(i))
        return out
    return [where + ': ' + repr(a)[:200] + ' != ' + repr(b)[:200]]
)PY";

// The undone document equals the one before the edit, the redone one the one after it, and the edit
// changed something.
const char *const compareScript = R"PY(
before, after, undone, redone = (state(p) for p in sys.argv[1:5])
assert before != after, 'the edit changed nothing'
bad = differences(before, undone)
assert not bad, 'undo differs from before: ' + '; '.join(bad[:5])
bad = differences(after, redone)
assert not bad, 'redo differs from after: ' + '; '.join(bad[:5])
print('ok')
)PY";

struct Scenario
{
    const char *name;
    /// Builds what the edit needs beside the fixture; runs before the first save.
    std::function<void(TesselDocument &, const TesselObjectPtr &sequence)> prepare;
    /// The edit, wrapped in a gesture as the event context menu and the pane wrap it.
    std::function<void(TesselCanvas &)> edit;
    const char *actionName;
};

class CanvasUndoPlistPeer : public GestureTest, public testing::WithParamInterface<Scenario>
{
public:
    QString save(TesselTest::TemporaryFolder &folder, const QString &name)
    {
        const std::optional<QByteArray> bytes = doc.snapshot(std::nullopt);
        EXPECT_TRUE(bytes);
        return folder.write(name + QStringLiteral(".tessel"), bytes.value_or(QByteArray()));
    }
};

const QString E1 = QStringLiteral("E1");
const QString E2 = QStringLiteral("E2");
const QString E3 = QStringLiteral("E3");

void addMirrors(TesselDocument &doc, const TesselObjectPtr &sequence)
{
    sequence->subObjects()[1]->addSubObject(make(QStringLiteral("E2C"), 0.25, 0.5), false);
    const std::shared_ptr<AliasSequence> mirrors = AliasTesting::make<AliasSequence>(QStringLiteral("AS"));
    mirrors->setValueForKey(TCValue("Mirrors"), TCKey("name"));
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A2"), E2), false);
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A2C"), QStringLiteral("E2C")), false);
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A3"), E3), false);
    doc.model().objects().push_back(mirrors);
    doc.resetObjectIndex();
}

void addContainer(TesselDocument &doc, const TesselObjectPtr &sequence)
{
    // E3 (at 4 s) becomes a container of two events, one of them a container itself, shown by a
    // layer of its own.
    const TesselObjectPtr container = sequence->subObjects()[2];
    container->addSubObject(make(QStringLiteral("C1"), 0.5, 1), false);
    const TesselObjectPtr inner = make(QStringLiteral("C2"), 1, 1);
    inner->addSubObject(make(QStringLiteral("D1"), 0.25, 0.5), false);
    container->addSubObject(inner, false);
    container->setValueForKey(TCValue(qint64(2)), TCKey("pitch"));
    doc.resetObjectIndex();
    Strip strip;
    strip.id = QStringLiteral("SHOWS-E3");
    StripLayer layer;
    layer.id = QStringLiteral("SHOWS-E3-L");
    layer.containerType = QStringLiteral("Volume");
    layer.objectID = E3;
    strip.layers = {layer};
    strip.activeLayerID = layer.id;
    QList<Strip> strips = doc.strips().strips();
    strips.append(strip);
    doc.strips().setStrips(strips);
}

TEST_P(CanvasUndoPlistPeer, PlistlibFindsUndoEqualToBeforeAndRedoEqualToAfter)
{
    const Scenario &scenario = GetParam();
    showOn(QStringLiteral("Volume"));
    if (scenario.prepare)
        scenario.prepare(doc, sequence);
    doc.strips().setSelection({E1, E2});
    settle();

    TesselTest::TemporaryFolder folder;
    const QString before = save(folder, QStringLiteral("before"));
    canvas().beginGesture();
    scenario.edit(canvas());
    canvas().endGesture(QString::fromLatin1(scenario.actionName));
    settle();
    EXPECT_TRUE(repeatedIDs().isEmpty());
    EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(scenario.actionName));
    const QString after = save(folder, QStringLiteral("after"));

    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_FALSE(undo.canUndo()) << "one step";
    EXPECT_TRUE(repeatedIDs().isEmpty());
    const QString undone = save(folder, QStringLiteral("undone"));
    ASSERT_TRUE(undo.redo());
    settle();
    EXPECT_TRUE(repeatedIDs().isEmpty());
    const QString redone = save(folder, QStringLiteral("redone"));

    const TesselTest::ProgramResult compared = TesselTest::runPython(
        QString::fromLatin1(stateScript) + QString::fromLatin1(compareScript), {before, after, undone, redone});
    ASSERT_TRUE(compared.succeeded()) << compared.describe();
    EXPECT_EQ(compared.standardOutput.trimmed(), QByteArray("ok"));
}

// Each file's state equals the one named after it ("name=expected" pairs).
const char *const pairsScript = R"PY(
for pair in sys.argv[1:]:
    got, wanted = pair.split('=')
    bad = differences(state(wanted), state(got))
    assert not bad, got + ' differs from ' + wanted + ': ' + '; '.join(bad[:5])
print('ok')
)PY";

// Undo and redo in turn of the sequence's own edit in the inspector (a step that puts the sequence
// back in place), each step taking for its opposite the form the one before it left (the sequence's
// form taken after the edit, or the one the last step restored) while the sequence still stands so,
// with edits of its events outside undo between them: each step puts back the state its opposite
// found, the edit outside undo included.
TEST_F(CanvasUndoPlistPeer, UndoAndRedoInTurnPutBackWhatTheirOppositeFoundWithEditsOutsideUndoBetween)
{
    doc.pool().setSelectedTreeNodeIDs({sequence->uuid()});
    settle();
    TesselTest::TemporaryFolder folder;
    save(folder, QStringLiteral("before"));
    doc.inspector().setParameter(QStringLiteral("pitch"), QStringLiteral("5"));
    ASSERT_TRUE(undo.canUndo());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.pool().holdsStandingForm(); }))
        << "the form the edit left, for the undo";
    save(folder, QStringLiteral("after"));

    // (the step, or the event whose volume is edited outside undo; the state saved after it; the
    // state it must equal)
    const struct
    {
        const char *what;
        double volume;
        const char *saved;
        const char *equals;
    } turns[] = {
        {"undo", 0, "undone", "before"},
        {"redo", 0, "redone", "after"},
        {"undo", 0, "undoneAgain", "before"},
        // Between an undo and its redo: the redo's opposite must find it.
        {"E2", -9, "beforeEdited", nullptr},
        {"redo", 0, "redoneOverTheEdit", "after"},
        {"undo", 0, "undoneWithTheEdit", "beforeEdited"},
        // Between a redo and its undo: the undo's opposite must find it.
        {"redo", 0, "redoneAgain", "after"},
        {"E1", -7, "afterEdited", nullptr},
        {"undo", 0, "undoneOverTheEdit", "beforeEdited"},
        {"redo", 0, "redoneWithTheEdit", "afterEdited"},
    };
    QStringList pairs;
    for (const auto &turn : turns) {
        const QString what = QString::fromLatin1(turn.what);
        if (what == u"undo" || what == u"redo") {
            ASSERT_TRUE(what == u"undo" ? undo.undo() : undo.redo()) << turn.saved;
            settle();
            EXPECT_TRUE(doc.pool().holdsStandingForm()) << turn.saved << ": the form it restored, for its opposite";
        } else {
            event(what)->setValueForKey(TCValue(turn.volume), TCKey("volume"));
            settle();
        }
        const QString saved = save(folder, QString::fromLatin1(turn.saved));
        if (turn.equals)
            pairs << saved + u'=' + folder.filePath(QString::fromLatin1(turn.equals) + QStringLiteral(".tessel"));
    }

    const TesselTest::ProgramResult compared
        = TesselTest::runPython(QString::fromLatin1(stateScript) + QString::fromLatin1(pairsScript), pairs);
    ASSERT_TRUE(compared.succeeded()) << compared.describe();
    EXPECT_EQ(compared.standardOutput.trimmed(), QByteArray("ok"));
}

INSTANTIATE_TEST_SUITE_P(CanvasEdits, CanvasUndoPlistPeer,
    testing::Values(Scenario{"Drag", nullptr,
                        [](TesselCanvas &canvas) {
                            canvas.move({E1, E2}, 0.3, 5);
                            canvas.move({E1, E2}, 0.4, -2);
                        },
                        "Move"},
        Scenario{"Paste", nullptr,
            [](TesselCanvas &canvas) {
                canvas.copyEvents({E1, E3});
                canvas.pasteEvents(7.5);
            },
            "Paste"},
        Scenario{"DeleteAliased", addMirrors,
            [](TesselCanvas &canvas) {
                canvas.deleteEvents({E2, E3});
            },
            "Delete"},
        Scenario{"Fold", addMirrors,
            [](TesselCanvas &canvas) {
                canvas.foldSelection({E1, E2});
            },
            "Fold"},
        Scenario{"Unfold", addContainer, [](TesselCanvas &canvas) { canvas.unfoldSelection({E3}); }, "Unfold"}),
    [](const testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

} // namespace
