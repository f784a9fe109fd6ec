// The inspector column in the document window on three fixture events: an in-place edit as one
// undo step, the question before editing differing values (all three set), and plistlib reading what
// was saved.
#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/DocumentController.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Document/Views/DocumentWindow.h>
#include <TesselApp/Inspector/Views/InspectorColumn.h>
#include <TesselApp/MainWindow/Views/ContentView.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Shell/Views/DocumentWindows.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/TCUndoManager.h>

#include <Inspector/ObjectInspectorView.h>
#include <Windows/KitDialogs.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

namespace {

const char *fixtureScript = R"(
import plistlib, sys
def event(id, volume):
    return {"type": "TesselObject", "id": id, "name": id, "start": 0.0, "duration": 1.0, "subObjects": [],
            "pitch": 60.0, "volume": volume, "pan": 0.0}
seq = {"type": "TesselObject", "id": "SEQ", "name": "Seq", "start": 0.0, "duration": 4.0,
       "subObjects": [event("E1", 0.25), event("E2", 0.5), event("E3", 0.75)]}
plistlib.dump({"objects": [seq]}, open(sys.argv[1], "wb"))
)";

const char *checkScript = R"(
import plistlib, sys
doc = plistlib.load(open(sys.argv[1], "rb"))
events = {o["id"]: o for o in doc["objects"][0]["subObjects"]}
assert type(events["E1"]["pitch"]) is float and events["E1"]["pitch"] == 62.0, repr(events["E1"]["pitch"])
for id in ("E1", "E2", "E3"):
    assert events[id]["volume"] == 0, (id, events[id]["volume"])
print("ok")
)";

class AnsweringDialogs : public KitDialogs
{
public:
    std::optional<QString> chooseFile(QWidget *, const QString &) override { return std::nullopt; }
    int alert(QWidget *, const QString &message, const QString &, const QStringList &) override
    {
        asked.append(message);
        return 1;
    }
    QStringList asked;
};

} // namespace

class InspectorColumnWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilePanelService::install(&panels);
        windows = std::make_unique<DocumentWindows>();
        controller = std::make_unique<DocumentController>(*windows);
        one = std::make_unique<OneDocument>(*controller);
        windows->setOneDocument(one.get());
    }
    void TearDown() override
    {
        KitDialogs::install(nullptr);
        one.reset();
        controller.reset();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FilePanelService::install(nullptr);
    }

    DocumentWindow *openFixture()
    {
        const QString path = m_folder.filePath(QStringLiteral("Inspector.tessel"));
        const auto made = TesselTest::runPython(QString::fromLatin1(fixtureScript), {path});
        EXPECT_TRUE(made.succeeded()) << made.describe();
        one->open(path);
        DocumentWindow *window = nullptr;
        const bool found = TesselTest::waitUntil([&] {
            const QList<DocumentWindow *> all = windows->windows();
            window = all.size() == 1 ? all.first() : nullptr;
            return window != nullptr && window->isVisible() && window->loadingGate().isHydrated()
                && !one->isRequestRunning();
        });
        return found ? window : nullptr;
    }

    void waitForUndoGroups(DocumentWindow &window)
    {
        ASSERT_TRUE(TesselTest::waitUntil([&] { return window.undoManager().groupingLevel() == 0; }));
        QTest::qWait(20);
    }

    InspectorRowView *rowOf(DocumentWindow &window, const QString &key)
    {
        InspectorRowView *row = nullptr;
        TesselTest::waitUntil([&] {
            row = window.inspectorColumn().inspectorView().rowView(key);
            return row != nullptr && row->isVisible();
        });
        return row;
    }

    TesselTest::TemporaryFolder m_folder;
    ScriptedPanels panels;
    std::unique_ptr<DocumentWindows> windows;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<OneDocument> one;
};

TEST_F(InspectorColumnWindow, EditsInPlaceAsOneUndoStepAndAsksBeforeDifferingValues)
{
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    QSplitter &detail = window->contentView().detail();
    EXPECT_EQ(detail.widget(detail.count() - 1), &window->inspectorColumn()) << "the inspector ends the detail";
    TesselDocument &document = window->record()->document();
    auto dialogs = std::make_shared<AnsweringDialogs>();
    KitDialogs::install(dialogs);

    document.strips().setSelection({QStringLiteral("E1")});
    InspectorRowView *pitch = rowOf(*window, QStringLiteral("pitch"));
    ASSERT_NE(pitch, nullptr);
    const int before = window->undoManager().changeCount();
    QTest::mouseClick(pitch, Qt::LeftButton, {}, QPoint(20, 8));
    ASSERT_TRUE(pitch->isEditingUI());
    pitch->valueField()->selectAll();
    QTest::keyClicks(pitch->valueField(), QStringLiteral("62"));
    QTest::keyClick(pitch->valueField(), Qt::Key_Return);
    waitForUndoGroups(*window);
    window->inspectorColumn().setFocus();
    QTest::qWait(30);
    EXPECT_EQ(window->undoManager().changeCount(), before + 1) << "the focus loss after Return writes nothing";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return pitch->inputs().row.value == QStringLiteral("62"); }))
        << pitch->inputs().row.value.toStdString();

    document.strips().setSelection({QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        InspectorRowView *volume = window->inspectorColumn().inspectorView().rowView(QStringLiteral("volume"));
        return volume != nullptr && volume->inputs().row.isMultipleValues;
    }));
    InspectorRowView *volume = rowOf(*window, QStringLiteral("volume"));
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(20, 8));
    ASSERT_EQ(dialogs->asked, QStringList{QStringLiteral("Edit this parameter on every selected object?")});
    ASSERT_TRUE(volume->isEditingUI());
    EXPECT_TRUE(volume->valueField()->text().isEmpty());
    QTest::keyClicks(volume->valueField(), QStringLiteral("0"));
    QTest::keyClick(volume->valueField(), Qt::Key_Return);
    waitForUndoGroups(*window);
    const auto volumeIsShared = [&] {
        InspectorRowView *row = window->inspectorColumn().inspectorView().rowView(QStringLiteral("volume"));
        return row != nullptr && !row->inputs().row.isMultipleValues && row->inputs().row.value == QStringLiteral("0");
    };
    ASSERT_TRUE(TesselTest::waitUntil(volumeIsShared));

    window->saveAction()->trigger();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !window->isWindowModified(); }));
    const auto check = TesselTest::runPython(QString::fromLatin1(checkScript), {*window->record()->path()});
    EXPECT_TRUE(check.succeeded()) << check.describe();
}
