/*
 * Shows whether LilyPond and Csound can be used, and lets the user choose a LilyPond program or a
 * Csound major version. refresh() looks for LilyPond on a worker thread, so the interface isn't
 * held up, and stores the outcome in m_found and m_version. redraw() then builds the rows anew
 * from those members, the preferences and direct questions to CsoundPlayer. It never searches by
 * itself, so code that changes the LilyPond path must call refresh() afterwards.
 */
#include "TesselApp/Preferences/Views/ExternalProgramsPane.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/PaneSections.h"
#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/SettingsRules.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/LilyPondToolchain.h"

#include <TesselCsound/TesselCsoundLoader.h>
#include <TesselPlayback/CsoundPlayer.h>

#include <Controls/TesselTooltips.h>

#include <Text/ElidedLabel.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// What one search brings back from the worker thread. No path means nothing was found, and then no
// version is asked for. A path without a version is possible too, and redraw() shows it as
// "Found".
struct Search
{
    std::optional<QString> path;
    std::optional<QString> version;
};

QLabel *text11(const QString &text, bool secondary = false)
{
    auto *label = new QLabel(text);
    // QLabel would otherwise guess the format and could read a < in the text as markup. advice()
    // switches to rich text for its link alone.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(11);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel *redText(const QString &text)
{
    QLabel *label = text11(text);
    label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

/// A path on one line, elided in the middle to the width it is given, selectable.
QLabel *pathText(const QString &path)
{
    auto *label = new ElidedLabel(Qt::ElideMiddle);
    QFont font = label->font();
    font.setPointSize(11);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(80);
    label->setFullText(path);
    return label;
}

// Folders usually carry the execute permission on Unix, hence the directory test. QFileInfo
// follows symbolic links, so a link to a program passes and a broken one fails.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.isExecutable();
}

// Empties a layout so that redraw() can fill it again. Only widgets directly in it are handled, so
// rows must go in with addWidget; widgets of a nested layout would stay behind.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Out of the tree at once; deleted later, since a click inside it may have led here.
        if (QWidget *widget = item->widget()) {
            // A widget without a parent is a window of its own, so it is hidden before it is
            // detached.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

ExternalProgramsPane::ExternalProgramsPane(TesselPreferences &prefs, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("externalProgramsPane"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    auto *lilyPond = new PrefSection(QStringLiteral("LilyPond"),
        QStringLiteral("Engraves the Notation Preview. Tessel writes the score; LilyPond typesets it."), this);
    auto *lilyPondRows = new QWidget;
    m_lilyPondRows = new QVBoxLayout(lilyPondRows);
    m_lilyPondRows->setContentsMargins(0, 0, 0, 0);
    m_lilyPondRows->setSpacing(0);
    lilyPond->addRow(lilyPondRows);
    auto *csound = new PrefSection(QStringLiteral("Csound"),
        QStringLiteral("Plays Csound strips, with Csound 6 or 7, from where the system's packages put them."), this);
    auto *csoundRows = new QWidget;
    m_csoundRows = new QVBoxLayout(csoundRows);
    m_csoundRows->setContentsMargins(0, 0, 0, 0);
    m_csoundRows->setSpacing(0);
    csound->addRow(csoundRows);
    stack->addWidget(lilyPond);
    stack->addWidget(csound);
    // Comes after the two row layouts, because the callback runs redraw(), which clears and fills
    // both.
    m_bindings = new PreferenceBindings(prefs, this);
    m_bindings->follow(
        {QStringLiteral("pref.lilyPondPath"), QStringLiteral("pref.csoundVersion")}, [this] { redraw(); });
}

void ExternalProgramsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pane can be shown many times; the flag limits the automatic search to the first, and later
    // ones start from the buttons.
    if (!m_searchedOnShow) {
        m_searchedOnShow = true;
        refresh();
    }
}

void ExternalProgramsPane::refresh()
{
    // Raised before the redraw so that the spinner shows. m_found may still hold the last result
    // meanwhile, which is why redraw() tests m_looking first.
    m_looking = true;
    redraw();
    auto *watcher = new QFutureWatcher<Search>(this);
    // Connected before setFuture, so that even a search that ends at once is noticed. The handler
    // runs on the pane's thread and may touch its widgets.
    connect(watcher, &QFutureWatcher<Search>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Search result = watcher->result();
        m_found = result.path;
        m_version = result.version;
        m_looking = false;
        redraw();
        emit searchFinished();
    });
    // Captures nothing, above all not the pane, so the search can run to its end even if the pane
    // is deleted meanwhile; the watcher, a child of the pane, goes with it.
    watcher->setFuture(QtConcurrent::run([] {
        Search search;
        LilyPondToolchain::refresh();
        search.path = LilyPondToolchain::executablePath();
        if (search.path)
            search.version = LilyPondToolchain::version(*search.path);
        return search;
    }));
}

void ExternalProgramsPane::choose()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::OpenRequest request;
    request.message = QStringLiteral("Choose the lilypond program, or the LilyPond folder from ")
        + QLatin1String(LilyPondToolchain::siteName);
    request.canChooseFilesAndDirectories = true;
    // The answer may come after the pane is deleted; this pointer is null then, where a captured
    // this would dangle.
    const QPointer<ExternalProgramsPane> alive(this);
    panels->beginChoosingFilesToOpen(request, [alive](const QStringList &chosen) {
        if (!alive || chosen.isEmpty())
            return;
        // The user may have picked a file or a folder, and program() works out the executable. If
        // there is none, the old preference stays.
        const std::optional<QString> program = LilyPondToolchain::program(chosen.first());
        if (!program) {
            auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("That isn't LilyPond"),
                QStringLiteral("That isn't LilyPond"), QMessageBox::Ok, alive->window());
            alert->setObjectName(QStringLiteral("notLilyPondAlert"));
            alert->setInformativeText(QStringLiteral("Choose the program called lilypond, or the folder that has it in "
                                                     "bin (lilypond-2.24.4, for instance)."));
            alert->setWindowModality(Qt::WindowModal);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
            return;
        }
        // Stored first, so that the new search starts with the choice in place.
        alive->m_prefs.setLilyPondPath(*program);
        alive->refresh();
    });
}

QWidget *ExternalProgramsPane::advice(const QString &text, const std::optional<QUrl> &link)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("advice"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    QLabel *body = text11(text);
    body->setObjectName(QStringLiteral("adviceText"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    if (link) {
        QLabel *address = text11(QString());
        address->setObjectName(QStringLiteral("adviceLink"));
        address->setTextFormat(Qt::RichText);
        // The two-argument arg() fills both places in one pass, so a percent code in the address
        // isn't taken for a placeholder. Escaping turns & into &amp;, which keeps a query string
        // intact inside the markup.
        address->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(link->toString(QUrl::FullyEncoded).toHtmlEscaped(), link->toString().toHtmlEscaped()));
        address->setOpenExternalLinks(true);
        layout->addWidget(address);
    }
    return box;
}

void ExternalProgramsPane::redraw()
{
    clear(m_lilyPondRows);
    QWidget *status = nullptr;
    if (m_looking) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("lookingSpinner"));
        spinner->setRange(0, 0);
        spinner->setFixedSize(60, 12);
        spinner->setTextVisible(false);
        status = spinner;
    } else if (m_found) {
        QLabel *found = text11(m_version.value_or(QStringLiteral("Found")));
        tesselTooltip(found, *m_found);
        status = found;
    } else
        status = redText(QStringLiteral("Not found"));
    // The spinner keeps the name it was given above; the found and not-found labels get theirs
    // here.
    status->setObjectName(status->objectName().isEmpty() ? QStringLiteral("lilyPondStatus") : status->objectName());
    m_lilyPondRows->addWidget(paneRow(QStringLiteral("Status"), status));
    m_lilyPondRows->addWidget(new PrefDivider);

    const QString chosen = m_prefs.lilyPondPath();
    auto *location = new QWidget;
    auto *locationLayout = new QHBoxLayout(location);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    locationLayout->setSpacing(6);
    QLabel *where = chosen.isEmpty() ? text11(QStringLiteral("Automatic"), true) : pathText(chosen);
    where->setObjectName(QStringLiteral("locationText"));
    locationLayout->addWidget(where);
    const auto button = [locationLayout](const QString &title, const char *name) {
        auto *push = new QPushButton(title);
        push->setObjectName(QString::fromLatin1(name));
        QFont font = push->font();
        font.setPointSize(10);
        push->setFont(font);
        locationLayout->addWidget(push);
        return push;
    };
    connect(button(QStringLiteral("Choose…"), "chooseButton"), &QPushButton::clicked, this, [this] { choose(); });
    QPushButton *automatic = button(QStringLiteral("Automatic"), "automaticButton");
    automatic->setEnabled(!chosen.isEmpty());
    // Setting the path may redraw the pane and remove this very button. clear() puts off its
    // deletion, so the handler can still go on to refresh().
    connect(automatic, &QPushButton::clicked, this, [this] {
        m_prefs.setLilyPondPath(QString());
        refresh();
    });
    connect(
        button(QStringLiteral("Check Again"), "checkAgainButton"), &QPushButton::clicked, this, [this] { refresh(); });
    m_lilyPondRows->addWidget(paneRow(QStringLiteral("Location"), location));
    if (!m_looking && m_found) {
        m_lilyPondRows->addWidget(new PrefDivider);
        QLabel *program = pathText(*m_found);
        program->setObjectName(QStringLiteral("programPath"));
        m_lilyPondRows->addWidget(paneRow(QStringLiteral("Program"), program));
    }
    // Tests the disk at each redraw without waiting for the search, so this advice can stand next
    // to the spinner.
    if (!chosen.isEmpty() && !isExecutableFile(chosen))
        m_lilyPondRows->addWidget(
            advice(QStringLiteral("The chosen program is no longer there; Tessel looks for LilyPond "
                                  "in the usual places instead."),
                std::nullopt));
    if (!m_looking && !m_found)
        m_lilyPondRows->addWidget(
            advice(SettingsRules::lilyPondNotFoundAdvice(), QUrl(QString::fromLatin1(LilyPondToolchain::downloadURL))));

    clear(m_csoundRows);
    const bool available = CsoundPlayer::isAvailable();
    const int installed = CsoundPlayer::installedVersion();
    QLabel *csoundStatus = available ? text11(QStringLiteral("Csound ") + SettingsRules::csoundVersionText(installed))
                                     : redText(QStringLiteral("Not available"));
    csoundStatus->setObjectName(QStringLiteral("csoundStatus"));
    m_csoundRows->addWidget(paneRow(QStringLiteral("Status"), csoundStatus));
    const bool both = CsoundPlayer::isInstalled(6) && CsoundPlayer::isInstalled(7);
    if (both) {
        m_csoundRows->addWidget(new PrefDivider);
        auto *choice = new QWidget;
        auto *choiceLayout = new QHBoxLayout(choice);
        choiceLayout->setContentsMargins(0, 0, 0, 0);
        auto *group = new QButtonGroup(choice);
        for (int major : {6, 7}) {
            auto *radio = new QRadioButton(QStringLiteral("Csound %1").arg(major));
            radio->setChecked(m_prefs.csoundPreferredVersion() == major);
            // The id is the major version itself, so idClicked delivers the number to store.
            group->addButton(radio, major);
            choiceLayout->addWidget(radio);
        }
        connect(group, &QButtonGroup::idClicked, this, [this](int major) {
            // The library is loaded once per run: the choice orders the next run's search.
            m_prefs.setCsoundPreferredVersion(major);
        });
        m_csoundRows->addWidget(paneRow(QStringLiteral("Use"), choice));
        // Dividing by 1000 leaves the major version: 6180 gives 6. If 7 is preferred, the two
        // differ and the note asks for a restart to get Csound 7.
        if (available && installed / 1000 != m_prefs.csoundPreferredVersion())
            m_csoundRows->addWidget(advice(
                QStringLiteral("Quit and reopen Tessel to play with Csound %1.").arg(m_prefs.csoundPreferredVersion()),
                std::nullopt));
    }
    if (!available) {
        // A bare host name parses as a valid relative URL without a scheme, which is no use as an
        // external link, so the scheme is tested too. If either test fails, the advice has no
        // link.
        const QUrl page(QString::fromLatin1(CsoundPlayer::downloadPage), QUrl::StrictMode);
        m_csoundRows->addWidget(advice(TesselCsoundLoader::notInstalledMessage(installed),
            page.isValid() && !page.scheme().isEmpty() ? std::optional(page) : std::nullopt));
    }
}
