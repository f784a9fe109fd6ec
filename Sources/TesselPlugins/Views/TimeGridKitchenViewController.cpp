/*
 * Shows a recipe's width on a slider with a label and writes it back when the button is pressed.
 * Moving the slider changes the label alone; the press sets the parameter and cooks between
 * beginCooking and endCookingNamed of the recipe's context. The slider counts in hundredths,
 * because QSlider holds integers: a width of 1.25 is position 125.
 */
#include "TesselPlugins/Views/TimeGridKitchenViewController.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Recipes/RecipeContext.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace {

int hundredthsForWidth(double width)
{
    return static_cast<int>(std::clamp(std::round(width * 100), 5.0, 400.0));
}

} // namespace

TimeGridKitchenViewController::TimeGridKitchenViewController(TimeGridRecipe &recipe)
    : m_recipe(recipe)
    , m_view(std::make_unique<QWidget>())
{
    // The size the kitchen is drawn for, taller where its rows need more in the fonts here.
    m_view->setMinimumSize(280, 100);
    auto *layout = new QVBoxLayout(m_view.get());
    layout->setSpacing(8);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setAlignment(Qt::AlignLeft);

    auto *title = new QLabel(QStringLiteral("Time Grid"), m_view.get());
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(13);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignLeft);

    m_widthLabel = new QLabel(labelText(), m_view.get());
    layout->addWidget(m_widthLabel, 0, Qt::AlignLeft);

    m_widthSlider = new QSlider(Qt::Horizontal, m_view.get());
    m_widthSlider->setRange(5, 400);
    m_widthSlider->setAccessibleName(QStringLiteral("Width"));
    m_widthSlider->setTracking(true);
    m_widthSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set before the signals are connected, so the label keeps the recipe's own width even where
    // the slider had to round or clamp it.
    m_widthSlider->setValue(hundredthsForWidth(TOReadReal(m_recipe.valueForKey(QStringLiteral("width")))));
    layout->addWidget(m_widthSlider);

    m_cookButton = new QPushButton(QStringLiteral("Cook"), m_view.get());
    layout->addWidget(m_cookButton, 0, Qt::AlignLeft);

    connect(m_widthSlider, &QSlider::valueChanged, this, &TimeGridKitchenViewController::widthChanged);
    connect(m_cookButton, &QPushButton::clicked, this, &TimeGridKitchenViewController::cookButtonPressed);
}

TimeGridKitchenViewController::~TimeGridKitchenViewController() = default;

QString TimeGridKitchenViewController::labelText() const
{
    return TimeGridRecipe::labelTextForWidth(TOReadReal(m_recipe.valueForKey(QStringLiteral("width"))));
}

void TimeGridKitchenViewController::refreshFromRecipe()
{
    // Without the blocker, setValue would run widthChanged as if the user had moved the slider.
    const QSignalBlocker blocker(m_widthSlider);
    m_widthSlider->setValue(hundredthsForWidth(TOReadReal(m_recipe.valueForKey(QStringLiteral("width")))));
    m_widthLabel->setText(labelText());
}

QObject *TimeGridKitchenViewController::view()
{
    return m_view.get();
}

void TimeGridKitchenViewController::widthChanged(int hundredths)
{
    m_widthLabel->setText(TimeGridRecipe::labelTextForWidth(hundredths / 100.0));
}

void TimeGridKitchenViewController::cookButtonPressed()
{
    // A recipe without a context is left unchanged: no parameter is set and nothing cooks.
    const auto context = m_recipe.context();
    if (!context)
        return;
    const double width = m_widthSlider->value() / 100.0;
    // The parameter must change inside the begin/end pair and before cook, which is to run with
    // the new width.
    context->beginCooking();
    context->setParameterValue(width, QStringLiteral("width"), m_recipe);
    m_recipe.cook();
    context->endCookingNamed(QStringLiteral("Adjust Grid Width"));
}

void TimeGridKitchenViewController::install()
{
    TimeGridRecipe::setKitchenFactory([](TimeGridRecipe &recipe) -> std::unique_ptr<RecipeKitchenViewController> {
        return std::make_unique<TimeGridKitchenViewController>(recipe);
    });
}
