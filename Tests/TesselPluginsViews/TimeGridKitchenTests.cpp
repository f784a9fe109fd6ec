/*
 * Drives a grid recipe through its kitchen panel with real widgets, checking that moving the
 * slider changes the label alone and that clicking the button writes the width and rebuilds the
 * sub-objects as one named step. A context subclass logs the calls that open, fill and close a
 * step before passing them on, so the log gives their order. The kitchen factory is static state
 * shared by recipes, so the test clears it first and last.
 */
#include <TesselPlugins/Recipe/TimeGridRecipe.h>
#include <TesselPlugins/Views/TimeGridKitchenViewController.h>

#include <TesselPluginAPI/Recipes/TesselBasicRecipeContext.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

class CountingContext : public TesselBasicRecipeContext
{
public:
    void beginCooking() override
    {
        log.append("begin");
        TesselBasicRecipeContext::beginCooking();
    }
    void setParameterValue(const TCValue &value, const QString &key, Recipe &recipe) override
    {
        log.append(QStringLiteral("set %1 %2").arg(key, value.debugDescription()));
        TesselBasicRecipeContext::setParameterValue(value, key, recipe);
    }
    void endCookingNamed(const QString &name) override
    {
        log.append("end " + name);
        TesselBasicRecipeContext::endCookingNamed(name);
    }
    QStringList log;
};

} // namespace

TEST(TesselPluginsKitchen, SliderPreviewsAndCookRecooksAsOneStep)
{
    TimeGridRecipe::setKitchenFactory(nullptr);
    TimeGridRecipe headless;
    EXPECT_FALSE(headless.makeKitchenViewController());

    TimeGridKitchenViewController::install();
    TimeGridRecipe recipe;
    const auto context = std::make_shared<CountingContext>();
    recipe.setContext(context);
    recipe.cook();
    ASSERT_EQ(context->jelly()->subObjectsCount(), 21u);

    auto kitchen = recipe.makeKitchenViewController();
    ASSERT_TRUE(kitchen);
    auto *controller = dynamic_cast<TimeGridKitchenViewController *>(kitchen.get());
    ASSERT_TRUE(controller);
    QWidget *view = controller->widget();
    EXPECT_EQ(kitchen->view(), view);
    EXPECT_EQ(view->minimumSize(), QSize(280, 100));
    EXPECT_EQ(controller->widthLabel()->text(), "Grid width: 0.50s");
    // The slider counts hundredths of a second: 50 stands for 0.50s, and its range of 5 to 400 for
    // 0.05s to 4.00s.
    EXPECT_EQ(controller->widthSlider()->value(), 50);
    EXPECT_EQ(controller->widthSlider()->minimum(), 5);
    EXPECT_EQ(controller->widthSlider()->maximum(), 400);
    EXPECT_EQ(controller->cookButton()->text(), "Cook");
    view->show();
    // Its rows keep their heights: the content's minimum wins over the drawn size.
    EXPECT_GE(view->height(), view->layout()->minimumSize().height());

    controller->widthSlider()->setValue(100);
    EXPECT_EQ(controller->widthLabel()->text(), "Grid width: 1.00s");
    EXPECT_EQ(recipe.valueForKey("width"), TCValue(0.5));
    EXPECT_EQ(context->jelly()->subObjectsCount(), 21u);
    // The first cook ran with this context too, so an empty log shows that neither a plain cook
    // nor the slider opens a step.
    EXPECT_TRUE(context->log.isEmpty());

    QTest::mouseClick(controller->cookButton(), Qt::LeftButton);
    EXPECT_EQ(context->log, (QStringList{"begin", "set width 1", "end Adjust Grid Width"}));
    EXPECT_EQ(recipe.valueForKey("width"), TCValue(1.0));
    // Twice the width leaves half the intervals: 20 at 0.5 become 10 at 1.0. There is one more
    // sub-object than intervals, so 21 falls to 11.
    EXPECT_EQ(context->jelly()->subObjectsCount(), 11u);

    recipe.setValueForKey(2.0, "width");
    kitchen->refreshFromRecipe();
    EXPECT_EQ(controller->widthSlider()->value(), 200);
    EXPECT_EQ(controller->widthLabel()->text(), "Grid width: 2.00s");
    TimeGridRecipe::setKitchenFactory(nullptr);
}
