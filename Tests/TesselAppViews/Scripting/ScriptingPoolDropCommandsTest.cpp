// pool.dropTargets and pool.dropOnStrip on the real document window under Xvfb, with strip and layer
// rows reporting themselves as the timeline's do: the rows' order and frames, the checks in their
// order, hovering, and drops that fill a layer, add one, are refused or load nothing new.
#include "DocumentWindowsFixture.h"
#include "ScriptedFilePanels.h"
#include "ScriptingReplies.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/Scripting/ScriptingChannel.h>
#include <TesselApp/Scripting/Views/ApplicationWindowList.h>
#include <TesselApp/Scripting/Views/ScriptingPoolDropCommands.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselScripting/ScriptCommandRegistry.h>

#include <Pool/PoolDragTracker.h>
#include <Pool/StripDropTargetReporter.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

// Builds an object that runs from 0 to 2 and holds one event from 0.5 to 1. The identities are
// fixed so that the commands can name them; "SEQ" gets an event called "SEQE".
TesselObjectPtr sequence(const QString &id)
{
    TesselObjectPtr object = TesselObject::make<TesselObject>();
    object->adoptIdentity(id);
    object->setValueForKey(TCValue(id), TCKey("name"));
    object->setValueForKey(TCValue(0.0), TCKey("start"));
    object->setValueForKey(TCValue(2.0), TCKey("duration"));
    TesselObjectPtr event = TesselObject::make<TesselObject>();
    event->adoptIdentity(id + QStringLiteral("E"));
    event->setValueForKey(TCValue(0.5), TCKey("start"));
    event->setValueForKey(TCValue(0.5), TCKey("duration"));
    event->setValueForKey(TCValue(-20.0), TCKey("volume"));
    object->addSubObject(event, false);
    return object;
}

// Without an object identity the layer is empty and can take a drop; with one it already shows
// that object.
StripLayer volumeLayer(const QString &id, std::optional<QString> objectID = std::nullopt)
{
    StripLayer layer;
    layer.id = id;
    layer.name = QStringLiteral("Layer");
    layer.containerType = QStringLiteral("Volume");
    layer.objectID = std::move(objectID);
    return layer;
}

/// SEQ, SEQ2, ENV (an envelope) and FFT in the pool; strip S1 with an empty active "Volume" layer
/// L1, strip S2 whose "Volume" layer L2 shows SEQ2.
QByteArray fixtureBytes()
{
    // The document is put together in memory and turned into bytes, so that the fixture can open
    // it from a file like any other.
    TesselDocument document;
    document.model().objects().push_back(sequence(QStringLiteral("SEQ")));
    document.model().objects().push_back(sequence(QStringLiteral("SEQ2")));
    // The kind of object decides what a drop does: the envelope gets a layer of its own, while the
    // spectrum is refused by volume layers.
    const auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity(QStringLiteral("ENV"));
    envelope->setValueForKey(TCValue(QStringLiteral("Env")), TCKey("name"));
    document.model().objects().push_back(envelope);
    const auto fft = TesselObject::make<FFT>();
    fft->adoptIdentity(QStringLiteral("FFT"));
    fft->setValueForKey(TCValue(QStringLiteral("Spectrum")), TCKey("name"));
    document.model().objects().push_back(fft);
    // The objects were pushed straight into the list, so the index has to be rebuilt before it is
    // relied on.
    document.resetObjectIndex();
    Strip one;
    one.id = QStringLiteral("S1");
    one.name = QStringLiteral("One");
    one.layers = {volumeLayer(QStringLiteral("L1"))};
    // A drop on the strip outside its layer rows goes to the active layer, so the tests depend on
    // this being set.
    one.activeLayerID = QStringLiteral("L1");
    one.height = 90;
    Strip two;
    two.id = QStringLiteral("S2");
    two.name = QStringLiteral("Two");
    two.layers = {volumeLayer(QStringLiteral("L2"), QStringLiteral("SEQ2"))};
    two.activeLayerID = QStringLiteral("L2");
    two.height = 90;
    document.strips().setStrips({one, two});
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

} // namespace

class ScriptingPoolDropCommandsTest : public DocumentWindowsFixture
{
protected:
    // The base goes first because it provides the folder and the windows used below. The window
    // number and offset come last, once the window is shown and has its size.
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        ScriptingPoolDropCommands::registerInto(registry);
        ScriptingChannel::setHasLaunchedForTesting(true);

        one->open(m_folder.write(QStringLiteral("Piece.tessel"), fixtureBytes()));
        window = shownWindow();
        ASSERT_NE(window, nullptr);
        // A known size keeps the rows inside the window and leaves (600, 500) as a point over none
        // of them.
        window->resize(900, 600);
        // The test lays rows of its own at known frames; the timeline pane's would stand among them.
        window->timeline().hide();
        // The rows as the timeline lays them: a layer row inside its strip's, registered first.
        const auto row = [&](const StripDropTarget &target, QRect frame) {
            // The window is the reporter's parent and owns it, so the rows last as long as the
            // window does.
            auto *reporter = new StripDropTargetReporter(target, window);
            reporter->setGeometry(frame);
            reporter->show();
        };
        // L1 covers y 100 to 129 inside S1's 80 to 169. A point at y 115 lies on both and must
        // count as the layer, while y 90 and 160 lie on the strip alone.
        row(StripDropTarget::layer("S1", "L1"), {10, 100, 300, 30});
        // A row for a layer that S1 does not have, to show what happens when a row names something
        // the document cannot find.
        row(StripDropTarget::layer("S1", "GONE"), {320, 100, 100, 30});
        row(StripDropTarget::strip("S1"), {10, 80, 300, 90});
        row(StripDropTarget::strip("S2"), {10, 200, 300, 90});
        row(StripDropTarget::layer("S2", "L2"), {10, 230, 300, 30});
        // Lets the pending events of the new rows be handled before a test asks for the targets.
        QCoreApplication::processEvents();
        number = QString::number(window->winId());
        offset = ApplicationWindowList::frameOffset(*window);
    }
    void TearDown() override
    {
        // The flag is not part of the fixture, so it would stay set for later tests if it were not
        // put back.
        ScriptingChannel::setHasLaunchedForTesting(false);
        DocumentWindowsFixture::TearDown();
    }

    std::string call(const QString &method, const QString &parameters)
    {
        return ScriptingTesting::call(registry, method, parameters);
    }
    /// A drop (or hover) of the object at a point of the window's own area.
    std::string drop(const QString &object, QPoint local, bool hover = false)
    {
        // The command counts from the frame's top left, so the frame offset is added to the local
        // point.
        const QPoint at = local + offset;
        return call(QStringLiteral("pool.dropOnStrip"),
            QStringLiteral(R"({"object":"%1","window":%2,"x":%3,"y":%4,"hover":%5})")
                .arg(object, number)
                .arg(at.x())
                .arg(at.y())
                .arg(hover ? "true" : "false"));
    }
    // Reads the window's live document on each call, so a check after a drop sees what the drop
    // changed.
    TesselDocument &document() const { return window->record()->document(); }

    ScriptCommandRegistry registry;
    DocumentWindow *window = nullptr;
    QString number;
    QPoint offset;
};

TEST_F(ScriptingPoolDropCommandsTest, TargetsAndRefusalsInTheirOrder)
{
    const int x = offset.x();
    const int y = offset.y();
    // Rows run from the top down. L1 and GONE share the same top, and GONE comes first although it
    // stands further right and was registered later. %1 and %4 appear in several rows, and one arg
    // call fills every place of its number.
    const std::string frames = QStringLiteral(R"([{"frame":[%1,%2,300,90],"kind":"strip","strip":"S1"},)"
                                              R"({"frame":[%3,%4,100,30],"kind":"layer","layer":"GONE","strip":"S1"},)"
                                              R"({"frame":[%1,%4,300,30],"kind":"layer","layer":"L1","strip":"S1"},)"
                                              R"({"frame":[%1,%5,300,90],"kind":"strip","strip":"S2"},)"
                                              R"({"frame":[%1,%6,300,30],"kind":"layer","layer":"L2","strip":"S2"}])")
                                   .arg(10 + x)
                                   .arg(80 + y)
                                   .arg(320 + x)
                                   .arg(100 + y)
                                   .arg(200 + y)
                                   .arg(230 + y)
                                   .toStdString();
    EXPECT_EQ(call("pool.dropTargets", QStringLiteral(R"({"window":%1})").arg(number)), frames);
    QWidget settings;
    settings.setWindowTitle("Settings");
    settings.resize(200, 100);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    // A shown window without rows answers an empty list; the same window once hidden is refused as
    // unknown.
    EXPECT_EQ(call("pool.dropTargets", QStringLiteral(R"({"window":%1})").arg(settings.winId())), "[]");
    settings.hide();
    EXPECT_EQ(
        call("pool.dropTargets", QStringLiteral(R"({"window":%1})").arg(settings.winId())), "-32000 No such window");

    EXPECT_EQ(call("pool.dropTargets", R"({"window":3.5})"), "-32602 'window' must be a window number");
    const QSize frame = window->frameGeometry().size();
    // The rows fix the order of the checks: the object's type, then its existence, the same for
    // the window, then x and y, then hover, and the point's place last. So x at -0.5 together with
    // a hover of 3 is refused for the hover.
    const struct
    {
        QString parameters;
        std::string answer;
    } refusals[] = {
        {R"({"window":3.5})", "-32602 'object' must be a string"},
        {R"({"object":7,"window":3.5})", "-32602 'object' must be a string"},
        {R"({"object":"NOPE","window":3.5})", "-32000 No such object"},
        {R"({"object":"SEQ","window":3.5,"x":"a"})", "-32602 'window' must be a window number"},
        {R"({"object":"SEQ","window":1,"x":"a"})", "-32000 No such window"},
        {R"({"object":"SEQ","window":%1,"x":"a","y":1,"hover":3})", "-32602 'x' and 'y' must be numbers"},
        {R"({"object":"SEQ","window":%1,"y":1})", "-32602 'x' and 'y' must be numbers"},
        {R"({"object":"SEQ","window":%1,"x":-0.5,"y":10,"hover":3})", "-32602 'hover' must be true or false"},
        {R"({"object":"SEQ","window":%1,"x":-0.5,"y":10})", "-32602 The point must lie inside the window"},
        {QStringLiteral(R"({"object":"SEQ","window":%1,"x":%2,"y":10})").arg(number).arg(frame.width() + 1),
            "-32602 The point must lie inside the window"},
        {QStringLiteral(R"({"object":"SEQ","window":%1,"x":10,"y":%2,"hover":true})")
                .arg(number)
                .arg(frame.height() + 0.5),
            "-32602 The point must lie inside the window"},
    };
    for (const auto &refusal : refusals) {
        // Some rows carry no placeholder or were filled when the table was built, and QString
        // warns about an arg call that finds nothing to replace.
        const QString parameters
            = refusal.parameters.contains("%1") ? refusal.parameters.arg(number) : refusal.parameters;
        EXPECT_EQ(call("pool.dropOnStrip", parameters), refusal.answer) << parameters.toStdString();
    }
    EXPECT_FALSE(PoolDragTracker::shared().hover()) << "a refused point leaves the tracker alone";

    // Both corners of the frame are inside it; neither is over a row.
    const std::string nothing = R"({"outline":false,"plan":"none","target":null})";
    // A valid point over no row is not an error: the answer is a null target with the plan "none".
    EXPECT_EQ(call("pool.dropOnStrip",
                  QStringLiteral(R"({"object":"SEQ","window":%1,"x":0,"y":0,"hover":true})").arg(number)),
        nothing);
    EXPECT_EQ(call("pool.dropOnStrip",
                  QStringLiteral(R"({"object":"SEQ","window":%1,"x":%2,"y":%3,"hover":true})")
                      .arg(number)
                      .arg(frame.width())
                      .arg(frame.height())),
        nothing);
}

// The steps share one document and build on each other. L1 must still be empty after the hovers,
// and the first real drop fills it with SEQ.
TEST_F(ScriptingPoolDropCommandsTest, HoversAndDropsReportWhatTheDocumentDid)
{
    // Hovering outlines a layer that takes the object and never loads it.
    EXPECT_EQ(drop("SEQ", {50, 115}, true),
        R"({"outline":true,"plan":"layer","target":{"kind":"layer","layer":"L1","strip":"S1"}})");
    // The plan tells where the object is aimed and the outline whether it would be taken. A
    // spectrum over a volume layer therefore gives "layer" without an outline.
    EXPECT_EQ(drop("FFT", {50, 115}, true),
        R"({"outline":false,"plan":"layer","target":{"kind":"layer","layer":"L1","strip":"S1"}})");
    // The row under the point is still reported as the target, but the strip has no layer of that
    // name, so there is nothing to plan.
    EXPECT_EQ(drop("SEQ", {350, 115}, true),
        R"({"outline":false,"plan":"none","target":{"kind":"layer","layer":"GONE","strip":"S1"}})");
    // A scripted hover must not linger in the shared tracker once the command has answered.
    EXPECT_FALSE(PoolDragTracker::shared().hover());
    EXPECT_EQ(document().strips().strip("S1")->layers.first().objectID, std::nullopt);

    // On the strip's header: its active layer takes the object.
    EXPECT_EQ(drop("SEQ", {50, 90}),
        R"({"layer":"L1","layerType":"Volume","loaded":true,"newLayer":false,"notice":null,)"
        R"("outline":true,"plan":"layer","target":{"kind":"strip","strip":"S1"}})");
    EXPECT_EQ(document().strips().strip("S1")->layers.first().objectID, QStringLiteral("SEQ"));

    // An envelope on a strip whose layers are full gets a layer of its own.
    const std::string added = drop("ENV", {50, 280});
    // Looked up after the drop, because the drop changes the strip's layers.
    const Strip *two = document().strips().strip("S2");
    ASSERT_EQ(two->layers.size(), 2);
    // The new layer's identity is made during the drop, so the expected answer takes it from the
    // document. The new layer stands first in the list, in front of L2.
    EXPECT_EQ(added,
        QStringLiteral(R"({"layer":"%1","layerType":"Envelope","loaded":true,"newLayer":true,"notice":null,)"
                       R"("outline":true,"plan":"newLayer","target":{"kind":"strip","strip":"S2"}})")
            .arg(two->layers.first().id)
            .toStdString());

    // A spectrum cannot join a strip of volume layers: the active layer's notice says so.
    const std::string refused = drop("FFT", {50, 160});
    EXPECT_EQ(refused,
        R"({"layer":null,"layerType":null,"loaded":false,"newLayer":false,)"
        R"("notice":"\"Spectrum\" can't be loaded into a Volume layer.","outline":false,"plan":"refused",)"
        R"("target":{"kind":"strip","strip":"S1"}})");

    // A layer that shows the object already loads nothing new; an older notice is not reported.
    document().notices().setFunctionNotice(QStringLiteral("left over"));
    // The outline says that the layer accepts such an object, not that anything changed, so it is
    // true here while loaded is false. The notice set beforehand has to come back as null, because
    // the answer covers just what this drop caused.
    EXPECT_EQ(drop("SEQ2", {50, 245}),
        R"({"layer":null,"layerType":null,"loaded":false,"newLayer":false,"notice":null,)"
        R"("outline":true,"plan":"layer","target":{"kind":"layer","layer":"L2","strip":"S2"}})");
    // A real drop over no row is answered like one that did nothing, with a null target, and is
    // not refused.
    EXPECT_EQ(drop("SEQ2", {600, 500}),
        R"({"layer":null,"layerType":null,"loaded":false,"newLayer":false,"notice":null,)"
        R"("outline":false,"plan":"none","target":null})");
}
