// Pot kitchens: one window per pot around the recipe's own view, following undo and redo, and
// writing the recipe's parameters back when it closes (Done, Escape or the document closing).
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Functions/Views/KitchenHostView.h>
#include <TesselApp/Functions/Views/PotKitchenWindowController.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/HelpTopicPresenter.h>

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPlugins/Recipe/TimeGridRecipe.h>
#include <TesselPlugins/Views/TimeGridKitchenViewController.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

class SilentPresenter : public DocumentWindowPresenter
{
public:
    void showDocument(DocumentRecord &) override { }
    void bringToFront(DocumentRecord &) override { }
    void closeWindow(DocumentRecord &) override { }
    void askToSaveChanges(DocumentRecord &, const QString &, std::function<void(CloseAnswer)> answer) override
    {
        answer(CloseAnswer::discard);
    }
    void presentAlert(DocumentRecord *, const QString &, const QString &, std::function<void()> dismissed) override
    {
        dismissed();
    }
};

class RecordingHelp : public HelpTopicPresenter
{
public:
    void show(const QString &topic) override { topics.append(topic); }
    QStringList topics;
};

class KitchenWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pots name their recipe by class name only, so the class and its view are set up
        // before any kitchen is opened.
        RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<TimeGridRecipe>());
        TimeGridKitchenViewController::install();
        controller = std::make_unique<DocumentController>(presenter);
        record = &controller->newDocument();
        // The undo test clicks Cook and then undoes without running the event loop in between, so
        // grouping must not depend on event passes.
        undo.setGroupsByEvent(false);
        doc().undoManager = &undo;
        addPot(QStringLiteral("POT"), QStringLiteral("Grid"));
    }
    void TearDown() override
    {
        // Kitchens close before their document, since closing one writes parameters back to a pot
        // in that document. An id with no open kitchen gives null and is skipped.
        for (const QString &id : {QStringLiteral("POT"), QStringLiteral("POT2")})
            if (PotKitchenWindowController *open = PotKitchenWindowController::openController(id))
                open->window()->close();
        settle();
        // A test may have closed the document itself. The pointer is only compared here, and it is
        // dereferenced only if the controller still lists it.
        if (controller->documents().contains(record))
            controller->close(*record);
        // Runs the deletions left by closing the document before the factory and the registry are
        // emptied.
        settle();
        TimeGridRecipe::setKitchenFactory(nullptr);
        RecipeRegistry::unregisterAll();
        HelpTopicPresenter::install(nullptr);
    }

    TesselDocument &doc() { return record->document(); }
    std::shared_ptr<Pot> addPot(const QString &id, const QString &name)
    {
        // The pot refers to these two objects by uuid alone, so all three have to be put into the
        // model below.
        auto jelly = TesselObject::make<AliasSequence>();
        auto pantry = TesselObject::make<TesselObject>();
        auto pot = TesselObject::make<Pot>();
        // A fixed id lets the tests open and look up the pot with a plain literal.
        pot->adoptIdentity(id);
        // An empty name takes the key away instead of storing an empty string, which gives the
        // nameless pot whose window is titled "Kitchen".
        if (name.isEmpty())
            pot->removeObjectForKey(TCKey("name"));
        else
            pot->setValueForKey(TCValue(name), TCKey("name"));
        pot->setRecipeName(TCValue(TimeGridRecipe::staticClassName()));
        pot->setJellyID(TCValue(jelly->uuid()));
        pot->setPantryID(TCValue(pantry->uuid()));
        // As the time grid recipe leaves a pot it made.
        pot->setParameterValue(TCKey("width"), TCValue(0.5));
        pot->setParameterValue(TCKey("duration"), TCValue(10.0));
        for (const TesselObjectPtr &object : {TesselObjectPtr(jelly), pantry, TesselObjectPtr(pot)})
            doc().model().objects().push_back(object);
        // The objects were pushed straight into the model's list, so the index that pot() reads
        // has to be reset before they can be found by id.
        doc().resetObjectIndex();
        return pot;
    }
    // Looks the pot up anew on each call, so a check after undo or close reads what the index
    // holds then. The result is null if the id is absent or belongs to something other than a Pot.
    std::shared_ptr<Pot> pot(const QString &id = QStringLiteral("POT"))
    {
        return std::dynamic_pointer_cast<Pot>(doc().objectIndex().value(id));
    }
    // Qt does not deliver deferred deletions through a bare processEvents() outside a running
    // event loop, so they are sent explicitly. The passes repeat because a deletion or a handled
    // event can post further ones.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Members are destroyed in reverse order, so the controller goes before the undo manager its
    // document points to and the presenter it was given. Keep this order.
    SilentPresenter presenter;
    TCUndoManager undo;
    std::unique_ptr<DocumentController> controller;
    DocumentRecord *record = nullptr;
};

TEST_F(KitchenWindowTest, OneWindowPerPotFramedByHelpAndDone)
{
    RecordingHelp help;
    HelpTopicPresenter::install(&help);
    PotKitchenWindowController::open(doc(), QStringLiteral("POT"));
    PotKitchenWindowController *open = PotKitchenWindowController::openController(QStringLiteral("POT"));
    ASSERT_NE(open, nullptr);
    QWidget *window = open->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Grid"));
    EXPECT_GE(window->width(), 320);
    EXPECT_GE(window->height(), 200);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_NE(window->findChild<QSlider *>(), nullptr);
    EXPECT_EQ(open->host()->helpButton()->accessibleName(), QStringLiteral("Help"));
    EXPECT_FALSE(open->host()->helpButton()->icon().isNull());
    EXPECT_EQ(open->host()->doneButton()->text(), QStringLiteral("Done"));
    open->host()->helpButton()->click();
    // Comparing the whole list also shows that one click asks for help exactly once.
    EXPECT_EQ(help.topics, QStringList{QStringLiteral("The Kitchen")});

    // Again: the same window; another pot: a window and a recipe of its own; a nameless pot is
    // the "Kitchen".
    PotKitchenWindowController::open(doc(), QStringLiteral("POT"));
    EXPECT_EQ(PotKitchenWindowController::openController(QStringLiteral("POT")), open);
    addPot(QStringLiteral("POT2"), QString());
    PotKitchenWindowController::open(doc(), QStringLiteral("POT2"));
    PotKitchenWindowController *other = PotKitchenWindowController::openController(QStringLiteral("POT2"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->window(), window);
    // Both pots use the same recipe class, yet each kitchen must have its own recipe object, or a
    // change in one would show in the other.
    EXPECT_NE(other->recipe(), open->recipe());
    EXPECT_EQ(other->window()->windowTitle(), QStringLiteral("Kitchen"));

    // A pot that cannot host a kitchen opens nothing.
    pot()->setRecipeName(TCValue(QStringLiteral("Unknown")));
    PotKitchenWindowController::open(doc(), QStringLiteral("missing"));
    EXPECT_EQ(PotKitchenWindowController::openController(QStringLiteral("missing")), nullptr);
}

TEST_F(KitchenWindowTest, UndoAndRedoOfACookShowInTheKitchenAndClosingWritesTheParametersBack)
{
    PotKitchenWindowController::open(doc(), QStringLiteral("POT"));
    PotKitchenWindowController *open = PotKitchenWindowController::openController(QStringLiteral("POT"));
    ASSERT_NE(open, nullptr);
    auto *slider = open->window()->findChild<QSlider *>();
    ASSERT_NE(slider, nullptr);
    // The slider counts in hundredths: the pot's width of 0.5 shows as 50, and 120 below is cooked
    // as 1.2.
    EXPECT_EQ(slider->value(), 50);

    slider->setValue(120);
    QPushButton *cook = nullptr;
    // The button belongs to the recipe's own view, so it is found by its text.
    for (QPushButton *button : open->window()->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Cook"))
            cook = button;
    ASSERT_NE(cook, nullptr);
    cook->click();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Adjust Grid Width"));
    EXPECT_EQ(pot()->parameters().value("width"), TCValue(1.2));
    EXPECT_FALSE(doc().model().objects().empty());

    ASSERT_TRUE(undo.undo());
    // No events are processed after the undo, so the slider and the recipe must follow within the
    // call itself.
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(open->recipe()->valueForKey(QStringLiteral("width")), TCValue(0.5));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(slider->value(), 120);

    // Escape closes the kitchen; the pot then holds exactly the recipe's parameters.
    const RecipePtr recipe = open->recipe();
    open->window()->activateWindow();
    // Qt matches window shortcuts against the active window, so the kitchen is made active before
    // the key is sent.
    QApplication::setActiveWindow(open->window());
    QTest::keyClick(open->window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(PotKitchenWindowController::openController(QStringLiteral("POT")), nullptr);
    EXPECT_EQ(pot()->parameters(), recipe->parameters());
    // The slider never touched the duration, so the write-back must leave it at 10.0.
    EXPECT_EQ(pot()->parameters().value("duration"), TCValue(10.0));
}

TEST_F(KitchenWindowTest, ClosingTheDocumentClosesItsKitchens)
{
    PotKitchenWindowController::open(doc(), QStringLiteral("POT"));
    // A QPointer turns null when its widget is destroyed, so the last check proves that the window
    // was deleted and not merely hidden.
    QPointer<QWidget> window = PotKitchenWindowController::openController(QStringLiteral("POT"))->window();
    ASSERT_TRUE(window);
    controller->close(*record);
    settle();
    EXPECT_EQ(PotKitchenWindowController::openController(QStringLiteral("POT")), nullptr);
    EXPECT_TRUE(window.isNull());
}

} // namespace
