// Building the largest settings pane against the same widget tree without bindings or tool tips,
// and one preference change with that pane shown against the store write alone.
#include <TesselApp/Preferences/TesselPreferences.h>
#include <TesselApp/Preferences/Views/AppearancePanes.h>
#include <TesselApp/Preferences/Views/PreferenceBindings.h>

#include <TesselCore/TesselUserDefaults.h>

#include <Controls/FontFamilyPicker.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselStepper.h>
#include <Preferences/PrefDivider.h>
#include <Preferences/PrefRow.h>
#include <Preferences/PrefSection.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times two things: building and tearing down a settings pane, and changing one preference while
// such a pane exists in different states. The bound cases take preferences from a fixture backed
// by a temporary store, while the plain case assembles comparable rows by hand through small
// widget helpers. Each comparison needs its partner from the same run, because a single figure
// says little about what the bindings cost. A QApplication must exist before these functions run,
// since Qt widgets cannot be created without one.
struct Fixture
{
    // Declared first, so destroyed last: the directory is removed only after the members below it
    // are gone, including the store whose file path lies inside it.
    QTemporaryDir folder;
    std::shared_ptr<TesselUserDefaults> store;
    std::unique_ptr<TesselPreferences> prefs;

    Fixture()
    {
        // The redirect comes before the preferences are built, because they are constructed on
        // this store.
        store = TesselUserDefaults::redirectStandardToSuite(folder.filePath(QStringLiteral("bench.plist")));
        TesselPreferences::Services services;
        // A fixed answer keeps the result the same on every machine.
        services.isZshInstalled = [] { return true; };
        prefs = std::make_unique<TesselPreferences>(*store, services);
    }
    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the store is still held
        // here. The preferences go first because they were built on it; only then is the standard
        // store cleared.
        prefs.reset();
        TesselUserDefaults::setStandard(nullptr);
    }
};

// Returns a box without a parent; the caller has to place it in a layout. Adding the two widgets
// makes them children of the box, so deleting it deletes both. Calls can nest to put three widgets
// in a row.
QWidget *pair(QWidget *first, QWidget *second)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    layout->addWidget(second);
    return box;
}

// Makes a new button on every call, since a widget can have only one parent and so cannot be
// shared between rows.
QWidget *swatch()
{
    auto *well = new QToolButton;
    well->setFixedSize(44, 22);
    well->setStyleSheet(QStringLiteral("QToolButton { background-color: #ffff7a1a; border: 1px solid palette(mid); "
                                       "border-radius: 3px; }"));
    return well;
}

/// The Appearance pane's sections, rows and controls, with fixed values and nothing bound.
void plainAppearance(QVBoxLayout *stack)
{
    const auto section = [stack](const QList<std::pair<QString, QWidget *>> &rows) {
        auto *box = new PrefSection(QStringLiteral("Header"), QStringLiteral("A footer of one sentence or two."));
        for (qsizetype index = 0; index < rows.size(); ++index) {
            // Dividers go between rows only: a section of four rows gets three, and a section of
            // one row gets none.
            if (index > 0)
                box->addRow(new PrefDivider);
            box->addRow(new PrefRow(rows[index].first, std::nullopt, rows[index].second));
        }
        stack->addWidget(box);
    };
    section({{QString(), pair(new QToolButton, pair(new QLabel(QStringLiteral("Default")), new QToolButton))}});
    section({{QStringLiteral("Show tooltips"), new QCheckBox}});
    section({{QStringLiteral("Decimal places"), pair(new QLabel(QStringLiteral("3")), new TesselStepper)}});
    section({{QString(),
                 pair(new QRadioButton(QStringLiteral("Tessel default")), new QRadioButton(QStringLiteral("Custom")))},
        {QStringLiteral("Colour"), swatch()}});
    section({{QStringLiteral("Colour"), swatch()},
        {QStringLiteral("Width"), pair(new QLineEdit(QStringLiteral("1")), new QLabel(QStringLiteral("pt")))}});
    auto *family = new FontFamilyPicker;
    family->setFamily(QString());
    auto *weight = new TesselSmallMenu;
    weight->setInputs({{QStringLiteral("regular"), QStringLiteral("regular")}}, QStringLiteral("regular"),
        QStringLiteral("—"), std::nullopt, TesselSmallMenuSize::action);
    section({{QStringLiteral("Family"), family},
        {QStringLiteral("Size"), pair(new QLineEdit(QStringLiteral("11")), new QLabel(QStringLiteral("pt")))},
        {QStringLiteral("Weight"), weight}, {QStringLiteral("Italic"), new QCheckBox},
        {QStringLiteral("Colour"), pair(new QLineEdit, swatch())}});
    section({{QStringLiteral("Default envelope colour"), swatch()}});
    section({{QStringLiteral("Default pitch contour colour"), swatch()}});
    section({{QStringLiteral("Default mid colour"), swatch()}, {QStringLiteral("Default loud colour"), swatch()}});
    section(
        {{QStringLiteral("Automation point colour"), swatch()}, {QStringLiteral("Automation segment colour"), swatch()},
            {QStringLiteral("Panning point colour"), swatch()}, {QStringLiteral("Panning segment colour"), swatch()}});
    section({{QStringLiteral("Colour"), swatch()}});
    section({{QStringLiteral("Colour"), swatch()}});
}

void BM_AppearancePaneBound(benchmark::State &state)
{
    Fixture fixture;
    // Called ahead of the loop so that any cost particular to the first call stays out of the
    // timings; the plain case does the same to keep the two comparable.
    FontFamilyPicker::families();
    for (auto _ : state) {
        // The content lives for one iteration, so destroying its child widgets is timed along with
        // building them. It is never shown, so no painting is included.
        QWidget content;
        auto *stack = new QVBoxLayout(&content);
        auto *bindings = new PreferenceBindings(*fixture.prefs, &content);
        for (QWidget *section : AppearancePanes::appearance(*bindings))
            stack->addWidget(section);
        benchmark::DoNotOptimize(content.children().size());
    }
}
BENCHMARK(BM_AppearancePaneBound)->Unit(benchmark::kMillisecond);

void BM_AppearanceTreePlain(benchmark::State &state)
{
    FontFamilyPicker::families();
    for (auto _ : state) {
        QWidget content;
        // Constructing the layout on the content installs it there, so the sections added to it
        // become children of the content and are deleted with it.
        plainAppearance(new QVBoxLayout(&content));
        benchmark::DoNotOptimize(content.children().size());
    }
}
BENCHMARK(BM_AppearanceTreePlain)->Unit(benchmark::kMillisecond);

/// One change after another of a number (the cursor width) or a toggle (italic), with the
/// Appearance pane bound and shown, bound in a closed window (the content outlives it), or without
/// any pane.
enum class Pane { shown, closed, none };

// Both parameters are fixed at compile time, so each combination registered below is a function of
// its own and the branches on them add no work to the loop.
template <bool number, Pane pane> void changes(benchmark::State &state)
{
    Fixture fixture;
    // Declared after the fixture so that it is destroyed first, while the preferences its bindings
    // refer to still exist. Without a pane it stays an empty widget.
    QWidget content;
    if (pane != Pane::none) {
        auto *stack = new QVBoxLayout(&content);
        auto *bindings = new PreferenceBindings(*fixture.prefs, &content);
        for (QWidget *section : AppearancePanes::appearance(*bindings))
            stack->addWidget(section);
        if (pane == Pane::shown) {
            content.show();
            // Handles the events that showing the pane leaves pending, so that they do not fall
            // into the timed loop.
            QCoreApplication::processEvents();
        }
    }
    bool flip = false;
    for (auto _ : state) {
        // Flipping before the write gives widths 2, 1, 2, 1 and so on, so from the second
        // iteration each write differs from the one before. The loop does not run the event loop,
        // so repaints that Qt merely schedules are not part of the figure.
        flip = !flip;
        if (number)
            fixture.prefs->setPlaybackCursorWidth(flip ? 2 : 1);
        else
            fixture.prefs->setDefaultFontItalic(flip);
    }
}
BENCHMARK(changes<true, Pane::shown>)->Name("BM_NumberChangeWithAppearanceShown")->Unit(benchmark::kMicrosecond);
BENCHMARK(changes<true, Pane::closed>)->Name("BM_NumberChangeWithAppearanceClosed")->Unit(benchmark::kMicrosecond);
BENCHMARK(changes<true, Pane::none>)->Name("BM_NumberStoreWriteAlone")->Unit(benchmark::kMicrosecond);
BENCHMARK(changes<false, Pane::shown>)->Name("BM_ToggleChangeWithAppearanceShown")->Unit(benchmark::kMicrosecond);
BENCHMARK(changes<false, Pane::closed>)->Name("BM_ToggleChangeWithAppearanceClosed")->Unit(benchmark::kMicrosecond);
BENCHMARK(changes<false, Pane::none>)->Name("BM_ToggleStoreWriteAlone")->Unit(benchmark::kMicrosecond);

/// What a shown line edit costs to take a new text of its own, the floor of a number change.
void BM_ShownFieldTextAlone(benchmark::State &state)
{
    // Without a parent, the field is a window of its own, with no pane, preferences or bindings
    // around it.
    QLineEdit field;
    field.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field.setFixedWidth(50);
    field.show();
    QCoreApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // Alternates the same two values as the cursor width changes, so the text differs at every
        // step.
        field.setText(flip ? QStringLiteral("2") : QStringLiteral("1"));
    }
}
BENCHMARK(BM_ShownFieldTextAlone)->Unit(benchmark::kMicrosecond);

} // namespace
