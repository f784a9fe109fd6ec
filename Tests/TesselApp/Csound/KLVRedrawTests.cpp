/*
 * Checks that a renamed instrument class reaches the labels of drawn KLV events, and that the
 * rename stays on the undo manager it was given. A test plug-in takes the class digit from the
 * event's instrument number and looks its name up in the configuration. A redraw lambda, connected
 * to the document's change signal, asks the plug-in again and records each label. Rename, undo and
 * redo then go through the editor's manager, while the document's own has to stay empty.
 */
#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundInstrumentComposition.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Pool/DocumentPool.h"

#include "../Canvas/EventCardsTestSupport.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

using namespace EventCardsTesting;

namespace {

/// A KLV child-view plug-in that labels each event with the class name its configuration gives
/// for the event's instrument number, and counts how often it is asked.
class LabellingKLVPlugin : public TesselChildViewPlugin
{
public:
    using TesselChildViewPlugin::descriptorForObject;
    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &) override { return {}; }
    TesselChildDrawDescriptor descriptorForObject(
        const TesselObjectPtr &object, const std::optional<TCDictionary> &configuration) override
    {
        ++draws;
        TesselChildDrawDescriptor descriptor;
        // Without a configuration the label stays empty, which the test catches when it asserts
        // that the default name isn't.
        if (!object || !configuration)
            return descriptor;
        // For 102 the class digit is 2, so the label is entry 2 of classNames.
        const qint64 number = object->valueForKey(u"csoundInstrument").integerValue();
        const auto shapeClass = static_cast<int>(CsoundInstrumentComposition::decompose(number).shapeClass);
        descriptor.label = configuration->value(u"classNames").value(qsizetype(shapeClass)).text();
        return descriptor;
    }
    QString containerTypeName() const override { return QStringLiteral("KLV"); }
    int draws = 0;
};

class KLVRedrawTest : public CanvasTest
{ };

TEST_F(KLVRedrawTest, RenamingAClassRedrawsTheKLVEventsAndItsUndoStaysOnTheEditorsManager)
{
    auto plugin = std::make_shared<LabellingKLVPlugin>();
    doc.pool().childViewPluginsForTesting.insert(QStringLiteral("KLV"), plugin);
    const TesselObjectPtr root = addRoot(make(QStringLiteral("K")));
    const TesselObjectPtr event = adopt(root, make(QStringLiteral("K1"), 0, 1));
    put(event, "csoundInstrument", TCValue(102LL)); // group 1, category 0, class 2
    doc.resetObjectIndex();
    addStrip(QStringLiteral("KLV"), QStringLiteral("K"));
    TCUndoManager documentUndo;
    doc.undoManager = &documentUndo;

    // What the KLV lanes show: every event drawn again on each document change.
    QStringList shown;
    // Plug-in and configuration are fetched again on each call, so a label shows the names as they
    // are at that moment.
    const auto redraw = [&] {
        const std::shared_ptr<TesselChildViewPlugin> klv = doc.pool().childViewPlugin(QStringLiteral("KLV"));
        ASSERT_TRUE(klv);
        shown.append(klv->descriptorForObject(event, doc.pool().childViewConfiguration(QStringLiteral("KLV"))).label);
    };
    QObject::connect(&doc, &TesselDocument::documentWillChange, redraw);
    redraw();
    const QString defaultName = shown.last();
    ASSERT_FALSE(defaultName.isEmpty());

    CsoundDocumentPatch &patch = doc.csound().csoundPatch();
    TCUndoManager editorUndo;
    // Undo is called below without the event loop running in between, so grouping must not depend
    // on it.
    editorUndo.setGroupsByEvent(false);
    CsoundInstrumentNames names = patch.instrumentNames();
    names.classes[2] = QStringLiteral("Swell");
    patch.setInstrumentNames(names, &editorUndo);
    ASSERT_EQ(shown.last(), QStringLiteral("Swell")) << "the rename redraws the events";
    // The counter tells a skipped redraw from one that gives the same label.
    const int drawsAfterRename = plugin->draws;
    patch.setInstrumentNames(names, &editorUndo);
    EXPECT_EQ(plugin->draws, drawsAfterRename) << "an equal value redraws nothing";

    ASSERT_TRUE(editorUndo.undo());
    EXPECT_EQ(shown.last(), defaultName) << "undo redraws them back";
    ASSERT_TRUE(editorUndo.redo());
    EXPECT_EQ(shown.last(), QStringLiteral("Swell"));
    EXPECT_FALSE(documentUndo.canUndo()) << "the document's own stack is untouched";
    EXPECT_FALSE(documentUndo.canRedo());
    // The manager is a local and the fixture's document outlives it, so the pointer is cleared
    // first.
    doc.undoManager = nullptr;
}

} // namespace
