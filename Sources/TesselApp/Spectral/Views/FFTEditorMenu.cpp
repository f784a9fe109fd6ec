/*
 * Builds the spectral editor's menu bar once and afterwards only adjusts it. Each action looks up
 * the current editor state when it is triggered, so the state and the session can be swapped under
 * the same menus. Titles, check marks and enabled flags are computed by FFTEditorMenuModel and
 * copied onto the actions by refresh, which runs when a watched signal fires, when a menu opens,
 * and when the state or session is replaced. Replacing either must go through its setter, which
 * also moves the signal connections to the new object.
 */
#include "TesselApp/Spectral/Views/FFTEditorMenu.h"

#include "TesselApp/Spectral/Views/FFTEditorView.h"
#include "TesselApp/Spectral/Views/FFTEditorWindowController.h"

#include "TesselApp/Shell/ApplicationQuit.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/PreferencesWindowController.h"
#include "TesselApp/Spectral/FFTEditorKeys.h"

#include <Menus/MenuMnemonics.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Holds the prompt in a function-local static and returns it by reference, so setNamePrompt can
// replace it for all menus in the process. The built-in one blocks in a modal dialog and returns
// nothing on Cancel; an accepted empty field comes back as an empty string, not as nothing.
FFTEditorMenu::NamePrompt &namePrompt()
{
    static FFTEditorMenu::NamePrompt prompt = [](QWidget *window, const QString &suggested) -> std::optional<QString> {
        // Read top to bottom: what is asked, the field, then the buttons that answer it.
        QDialog box(window);
        box.setObjectName(QStringLiteral("saveSelectionPrompt"));
        box.setWindowTitle(QStringLiteral("Save Selection"));
        auto *column = new QVBoxLayout(&box);
        auto *heading = new QLabel(QStringLiteral("Save Selection"), &box);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        auto *question = new QLabel(QStringLiteral("A name for this selection:"), &box);
        column->addWidget(question);
        auto *field = new QLineEdit(suggested, &box);
        field->setObjectName(QStringLiteral("selectionName"));
        field->setAccessibleName(question->text());
        field->setMinimumWidth(240);
        question->setBuddy(field);
        // With the suggestion selected, the first key typed replaces it, while Return accepts it
        // as it stands.
        field->selectAll();
        column->addWidget(field);
        auto *buttons = new QDialogButtonBox(&box);
        QPushButton *save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        save->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        column->addWidget(buttons);
        field->setFocus();
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return field->text();
    };
    return prompt;
}

} // namespace

// The prompt is fetched again at each use, so the replacement also serves menus that were built
// earlier.
void FFTEditorMenu::setNamePrompt(NamePrompt prompt)
{
    namePrompt() = std::move(prompt);
}

// Being a child of the bar, this object is deleted with it; the controller is held by reference
// and must live at least as long. No state or session signal is connected yet: until setState or
// setSession is called, only opening a menu refreshes the items.
FFTEditorMenu::FFTEditorMenu(FFTEditorWindowController &controller, QMenuBar *bar)
    : QObject(bar)
    , m_controller(controller)
    , m_bar(bar)
    , m_session(controller.session())
{
    build();
}

// Files the action under its title without mnemonic marks, which is how action() finds it. Titles
// must therefore be unique across all menus, since a second one would replace the first in the
// lookup. The key stays the same when refresh later gives the action another text.
QAction *FFTEditorMenu::item(QMenu *menu, const QString &title, std::function<void()> run, const QKeySequence &keys)
{
    auto *action = menu->addAction(title);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // The wrapper drops the checked flag that triggered carries, so `run` can take no arguments.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_items.insert(MenuMnemonics::plain(title), action);
    return action;
}

// Returns null for a title that was not added, so callers have to use the exact plain title.
QAction *FFTEditorMenu::action(const QString &title) const
{
    return m_items.value(title);
}

QMenu *FFTEditorMenu::menu(const QString &title) const
{
    return m_menus.value(title);
}

// Takes the width of the window's whole central widget; without a window or a central widget the
// model gets no width and chooses one itself.
double FFTEditorMenu::canvasWidth() const
{
    QMainWindow *window = m_controller.window();
    return FFTEditorMenuModel::canvasWidth(
        window && window->centralWidget() ? std::optional<double>(window->centralWidget()->width()) : std::nullopt);
}

// Meant to run once, from the constructor: a second call would add every menu again. The helpers
// below set up the three kinds of bookkeeping: menus by title, state-bound handlers, and actions
// whose look the model controls.
void FFTEditorMenu::build()
{
    using Item = FFTEditorMenuModel::Item;
    auto top = [this](const QString &title) {
        QMenu *menu = m_bar->addMenu(title);
        m_menus.insert(MenuMnemonics::plain(title), menu);
        // Opening any top menu refreshes all items, which covers changes that no watched signal
        // reports.
        connect(menu, &QMenu::aboutToShow, this, &FFTEditorMenu::refresh);
        return menu;
    };
    // The state is tested when the action fires, not when the menu is built, so one handler serves
    // whichever state is set then and does nothing when there is none.
    auto withState = [this](std::function<void(FFTEditorState &)> run) {
        return [this, run = std::move(run)] {
            if (m_state)
                run(*m_state);
        };
    };
    // An action registered here has its enabled flag, and where given its title and check mark,
    // set by refresh. Each key stands for one action; registering it twice keeps the later one.
    auto managed = [this](Item item, QAction *action) { m_managed[item] = action; };
    // `c` names the controller itself, so the handlers may capture it by reference and still be
    // valid after this function returns.
    FFTEditorWindowController &c = m_controller;

    QMenu *spectrum = top(QStringLiteral("S&pectrum"));
    item(
        spectrum, QStringLiteral("Save"), [&c] { c.save(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    managed(Item::RevertToSaved, item(spectrum, QStringLiteral("Revert to Saved"), [&c] { c.revertToSaved(); }));
    // Works without an editor state too: the session's opening snapshot is then restored directly.
    // If that snapshot is null there is nothing to go back to and the action does nothing.
    managed(Item::RevertToSessionStart, item(spectrum, QStringLiteral("Revert to Session Start"), [this, &c] {
        if (m_state)
            m_state->revertToSessionStart();
        else if (!c.session()->openingSnapshot().isNull())
            c.session()->restoreWholeSpectrum(
                c.session()->openingSnapshot(), QStringLiteral("Revert to session start"));
    }));
    spectrum->addSeparator();
    item(
        spectrum, QStringLiteral("Export as FFT File…"), [&c] { c.exportFFTFile(); },
        QKeySequence(Qt::CTRL | Qt::Key_E));
    item(
        spectrum, QStringLiteral("Export Audio Preview…"), [&c] { c.exportAudioPreview(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    spectrum->addSeparator();
    item(
        spectrum, QStringLiteral("Close"),
        [&c] {
            // The window is asked for at the moment of the click, as it may not exist when the
            // menu is built.
            if (c.window())
                c.window()->close();
        },
        QKeySequence(Qt::CTRL | Qt::Key_W));
    // Linux has no application menu: Quit ends this menu, Preferences the Edits menu, About the Help menu.
    spectrum->addSeparator();
    // With the default role, Qt may move an item into the application menu on platforms that have
    // one, judging by its text; NoRole keeps it where it was added.
    item(
        spectrum, QStringLiteral("&Quit Tessel"), [] { ApplicationQuit::request(); },
        QKeySequence(Qt::CTRL | Qt::Key_Q))
        ->setMenuRole(QAction::NoRole);

    QMenu *selection = top(QStringLiteral("&Selection"));
    // Items that are not passed to `managed`, like this one, stay enabled without a state and rely
    // on withState to do nothing.
    item(selection, QStringLiteral("Select All"), withState([](FFTEditorState &s) { s.selectAll(); }),
        QKeySequence(Qt::CTRL | Qt::Key_A));
    item(selection, QStringLiteral("Deselect"), withState([](FFTEditorState &s) { s.deselect(); }),
        QKeySequence(Qt::CTRL | Qt::Key_D));
    managed(Item::Reselect,
        item(selection, QStringLiteral("Reselect"), withState([](FFTEditorState &s) { s.reselect(); }),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)));
    selection->addSeparator();
    managed(Item::Isolate,
        item(selection, QStringLiteral("Isolate"), withState([](FFTEditorState &s) { s.isolate(); }),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)));
    selection->addSeparator();
    item(selection, QStringLiteral("Invert Selection"), withState([](FFTEditorState &s) { s.invertSelection(); }),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_I));
    managed(Item::InvertWithinTimeRange,
        item(selection, QStringLiteral("Invert Within Time Range"),
            withState([](FFTEditorState &s) { s.invertFrequencies(); })));
    selection->addSeparator();
    managed(Item::SelectSimilar,
        item(selection, QStringLiteral("Select Similar"), withState([](FFTEditorState &s) { s.selectSimilar(); })));
    managed(Item::GrowSelection,
        item(selection, QStringLiteral("Grow Selection"), withState([](FFTEditorState &s) { s.growSelection(); }),
            QKeySequence(Qt::CTRL | Qt::Key_G)));
    selection->addSeparator();
    // The suggested name is computed from the state at the time of the click, and a cancelled
    // prompt saves nothing.
    managed(Item::SaveSelection, item(selection, QStringLiteral("Save Selection…"), [this, &c] {
        if (!m_state)
            return;
        if (auto name = namePrompt()(c.window(), FFTEditorMenuModel::suggestedSelectionName(*m_state)))
            m_state->saveSelection(*name);
    }));
    m_savedSelections = selection->addMenu(QStringLiteral("Saved Selections"));
    // The entries are made afresh at each opening, because they refer to saved selections by
    // index. The direct call below gives the submenu content before it is first opened.
    connect(m_savedSelections, &QMenu::aboutToShow, this, &FFTEditorMenu::rebuildSavedSelectionsMenu);
    rebuildSavedSelectionsMenu();
    selection->addSeparator();
    const std::pair<Item, FFTEditorState::PartialRange> finds[] = {
        {Item::FindAllPartials, FFTEditorState::PartialRange::AllPartials},
        {Item::FindPartialsAbove, FFTEditorState::PartialRange::AbovePartial},
        {Item::FindPartialsBelow, FFTEditorState::PartialRange::BelowPartial},
        {Item::FindPartialsAboveFundamental, FFTEditorState::PartialRange::AsFundamental},
    };
    // Runs parallel to `finds`: the title at each index belongs to the item and range at the same
    // index, so both lists must be reordered or extended together, along with the loop's count of
    // 4.
    const char *const findTitles[]
        = {"Find All Partials", "Find Partials Above", "Find Partials Below", "Find Partials Above Fundamental"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Copied by value into the handler, since the array is gone by the time the action is
        // triggered.
        const auto range = finds[i].second;
        managed(finds[i].first,
            item(selection, QString::fromLatin1(findTitles[i]),
                withState([range](FFTEditorState &s) { s.findPartials(range); }),
                i == 0 ? QKeySequence(Qt::CTRL | Qt::Key_F) : QKeySequence()));
    }
    item(selection, QStringLiteral("Expand"), withState([](FFTEditorState &s) { s.expandSelection(true); }),
        QKeySequence(Qt::Key_BracketRight));
    item(selection, QStringLiteral("Shrink"), withState([](FFTEditorState &s) { s.expandSelection(false); }),
        QKeySequence(Qt::Key_BracketLeft));
    selection->addSeparator();
    // The width is read when the action runs, so the zoom fits the window as it is then and not as
    // it was at build time.
    item(selection, QStringLiteral("Zoom to Selection"),
        withState([this](FFTEditorState &s) { s.zoomToSelection(canvasWidth()); }),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));

    QMenu *edits = top(QStringLiteral("&Edits"));
    managed(Item::Undo,
        item(edits, QStringLiteral("Undo"), withState([](FFTEditorState &s) { s.undo(); }),
            QKeySequence(Qt::CTRL | Qt::Key_Z)));
    managed(Item::Redo,
        item(edits, QStringLiteral("Redo"), withState([](FFTEditorState &s) { s.redo(); }),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    edits->addSeparator();
    managed(Item::Erase, item(edits, QStringLiteral("Erase"), withState([](FFTEditorState &s) { s.erase(); })));
    // Passes the reciprocal of what Gain passes, so one factor drives both: a gain factor of 2
    // reaches apply as 0.5 here.
    managed(Item::Attenuate, item(edits, QStringLiteral("Attenuate"), withState([](FFTEditorState &s) {
        s.apply(1.0f / FFTEditorKeys::gainFactor(s.factor()), QStringLiteral("Attenuate"));
    })));
    managed(Item::Gain, item(edits, QStringLiteral("Gain"), withState([](FFTEditorState &s) {
        s.apply(FFTEditorKeys::gainFactor(s.factor()), QStringLiteral("Gain"));
    })));
    managed(Item::Heal, item(edits, QStringLiteral("Heal"), withState([](FFTEditorState &s) { s.heal(); })));
    item(edits, QStringLiteral("Keep Only Peaks"), withState([](FFTEditorState &s) { s.keepOnlyPeaks(); }));
    edits->addSeparator();
    item(edits, QStringLiteral("Gate"), withState([](FFTEditorState &s) { s.gate(); }));
    managed(Item::LearnNoiseFloor,
        item(edits, QStringLiteral("Learn Noise Floor from Selection"),
            withState([](FFTEditorState &s) { s.learnNoiseFloor(); })));
    // The handler flips the state's flag and ignores the action's own mark. The change signal then
    // leads to refresh, which sets the mark from the state, so the state remains the one source.
    auto *againstFloor = item(edits, QStringLiteral("Gate Against Floor"),
        withState([](FFTEditorState &s) { s.setGateAgainstFloor(!s.gateAgainstFloor()); }));
    againstFloor->setCheckable(true);
    managed(Item::GateAgainstFloor, againstFloor);
    edits->addSeparator();
    item(
        edits, QStringLiteral("Pr&eferences\u2026"), [] { PreferencesWindowController::shared().show(); },
        QKeySequence(Qt::CTRL | Qt::Key_Comma))
        ->setMenuRole(QAction::NoRole);

    QMenu *view = top(QStringLiteral("&View"));
    item(view, QStringLiteral("Zoom In"),
        withState([this](FFTEditorState &s) { FFTEditorMenuModel::zoom(s, true, canvasWidth()); }),
        QKeySequence(Qt::CTRL | Qt::Key_Plus));
    item(view, QStringLiteral("Zoom Out"),
        withState([this](FFTEditorState &s) { FFTEditorMenuModel::zoom(s, false, canvasWidth()); }),
        QKeySequence(Qt::CTRL | Qt::Key_Minus));
    item(view, QStringLiteral("Fit"), withState([](FFTEditorState &s) { FFTEditorMenuModel::fit(s); }),
        QKeySequence(Qt::CTRL | Qt::Key_0));
    view->addSeparator();
    // This and the other two checkable view items are not managed; refresh finds them by title, so
    // renaming one here means renaming it there.
    item(view, QStringLiteral("Log Frequency"),
        withState([](FFTEditorState &s) { s.setLogFrequency(!s.logFrequency()); }), QKeySequence(Qt::CTRL | Qt::Key_L))
        ->setCheckable(true);
    view->addSeparator();
    item(view, QStringLiteral("Peaks Only"), withState([](FFTEditorState &s) { s.setPeaksOnly(!s.peaksOnly()); }),
        QKeySequence(Qt::CTRL | Qt::Key_P))
        ->setCheckable(true);
    item(view, QStringLiteral("Normalise Columns"), withState([](FFTEditorState &s) {
        s.setNormaliseColumns(!s.normaliseColumns());
    }))->setCheckable(true);

    QMenu *help = top(QStringLiteral("&Help"));
    item(
        help, QStringLiteral("FFT Editor Help"), [] { HelpTopicPresenter::showTopic(FFTEditorView::helpTopic()); },
        QKeySequence(Qt::CTRL | Qt::Key_Question));
    help->addSeparator();
    // The title is captured by value because it doubles as the search key in forwardToHelpMenu.
    // The editor's own window is passed along to be left out of that search.
    for (const QString &title : {QStringLiteral("Tessel Help"), QStringLiteral("Open User Manual (PDF)")})
        item(help, title, [this, title] { forwardToHelpMenu(title, m_controller.window()); });
    help->addSeparator();
    item(help, QStringLiteral("&About Tessel"), [] {
        ApplicationHooks::call(ApplicationHooks::shared().about);
    })->setMenuRole(QAction::NoRole);
}

// Accepts null, which leaves the state-bound actions without effect. The pointer is replaced
// first, as follow and refresh both read it.
void FFTEditorMenu::setState(FFTEditorState *state)
{
    m_state = state;
    follow();
    refresh();
}

// With a null session, follow watches only the state and refresh returns early, so the items keep
// their last look.
void FFTEditorMenu::setSession(std::shared_ptr<FFTEditSession> session)
{
    m_session = std::move(session);
    follow();
    refresh();
}

// Drops every earlier connection before making new ones. Otherwise the menu would go on reacting
// to the former state or session, and an object set twice would trigger each refresh twice.
void FFTEditorMenu::follow()
{
    for (const auto &connection : m_followed)
        disconnect(connection);
    m_followed.clear();
    // A generic lambda, as it has to take signals from two different classes; each connection is
    // recorded so that the next call can undo it.
    auto watch
        = [this](auto *sender, auto signal) { m_followed << connect(sender, signal, this, &FFTEditorMenu::refresh); };
    if (m_state) {
        for (auto signal : {&FFTEditorState::selectionChanged, &FFTEditorState::canUndoChanged,
                 &FFTEditorState::canRedoChanged, &FFTEditorState::noiseProfileChanged,
                 &FFTEditorState::gateAgainstFloorChanged, &FFTEditorState::logFrequencyChanged,
                 &FFTEditorState::peaksOnlyChanged, &FFTEditorState::normaliseColumnsChanged,
                 &FFTEditorState::savedSelectionsChanged, &FFTEditorState::sessionChanged})
            watch(m_state.data(), signal);
    }
    if (m_session) {
        watch(m_session.get(), &FFTEditSession::revisionChanged);
        watch(m_session.get(), &FFTEditSession::hasUnsavedEditsChanged);
    }
}

// Asks the model for the look of all items in one go and copies it onto the actions. The state may
// be null here, the session may not.
void FFTEditorMenu::refresh()
{
    if (!m_session)
        return;
    const auto r = FFTEditorMenuModel::refresh(m_state.data(), *m_session);
    for (const auto &[key, managedAction] : m_managed) {
        // The title and the check mark are optional: an item without them keeps what it had, while
        // the enabled flag is set each time.
        const FFTEditorMenuModel::ItemState &item = r[key];
        managedAction->setEnabled(item.enabled);
        // Escaping keeps an ampersand in the title from being taken as a mnemonic mark.
        if (item.title)
            managedAction->setText(MenuMnemonics::escaped(*item.title));
        if (item.checked)
            managedAction->setChecked(*item.checked);
    }
    // These four lookups are used without a null test, so the titles must match the plain ones
    // given in build to the letter.
    action(QStringLiteral("Export Audio Preview…"))->setEnabled(r.exportAudioPreview);
    // setChecked does not emit triggered, so updating a mark cannot run the handler and flip the
    // state back.
    action(QStringLiteral("Log Frequency"))->setChecked(r.logFrequency);
    action(QStringLiteral("Peaks Only"))->setChecked(r.peaksOnly);
    action(QStringLiteral("Normalise Columns"))->setChecked(r.normaliseColumns);
}

// Starts from an empty menu on each call. Clearing deletes the old entries, which the menu owns,
// and their connections go with them.
void FFTEditorMenu::rebuildSavedSelectionsMenu()
{
    m_savedSelections->clear();
    if (!m_state || m_state->savedSelections().empty()) {
        // A disabled placeholder, so that the submenu still opens and says why it is empty.
        m_savedSelections->addAction(QStringLiteral("None Saved"))->setEnabled(false);
        return;
    }
    const auto &saved = m_state->savedSelections();
    for (std::size_t i = 0; i < saved.size(); ++i) {
        auto *entry = m_savedSelections->addAction(MenuMnemonics::escaped(saved[i].name));
        // The entry carries its index, not the name, so two selections with equal names still load
        // separately. The index fits the list as it was at this rebuild.
        connect(entry, &QAction::triggered, this, [this, i] {
            if (m_state)
                m_state->loadSavedSelection(static_cast<std::int64_t>(i));
        });
    }
    m_savedSelections->addSeparator();
    connect(
        m_savedSelections->addAction(QStringLiteral("Forget All Saved Selections")), &QAction::triggered, this, [this] {
            if (!m_state)
                return;
            // The list is emptied first, so that the persist call which follows works from the
            // empty list.
            m_state->setSavedSelections({});
            m_state->persistSavedSelections();
        });
}

// Looks through the other main windows for a Help menu with an entry of this title and triggers
// the first one found. If no window has it, the editor's own help topic is shown instead.
void FFTEditorMenu::forwardToHelpMenu(const QString &title, QWidget *except)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        // Leaving out the calling window is essential: its Help menu holds an entry of the same
        // title, and triggering that would lead straight back here without end.
        if (!window || window == except || !window->menuBar())
            continue;
        for (QAction *top : window->menuBar()->actions()) {
            // Compared without mnemonic marks, since a menu added as "&Help" reports its text with
            // the ampersand.
            if (!top->menu() || MenuMnemonics::plain(top->text()) != QLatin1String("Help"))
                continue;
            for (QAction *entry : top->menu()->actions()) {
                if (MenuMnemonics::plain(entry->text()) == title) {
                    entry->trigger();
                    // Stops at the first match, so the topic opens once even when several windows
                    // offer the entry.
                    return;
                }
            }
        }
    }
    HelpTopicPresenter::showTopic(FFTEditorView::helpTopic());
}
