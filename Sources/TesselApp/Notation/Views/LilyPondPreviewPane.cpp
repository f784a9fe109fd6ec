/*
 * Builds the pane's widgets once in the constructor and from then on sets their state in
 * refreshView(), which reads the engine, the current sequence and the result of the lilypond
 * search. Engine signals, layer and tree changes and the search's answer all lead there.
 * readSequence() picks up the edited sequence and schedules a regeneration while the pane is
 * visible; the refresh button, Ctrl+S and a successful "Check Again" call the engine's
 * regenerateNow() instead. The application-wide event filter that sees Ctrl+S is installed in
 * showEvent() and taken off in hideEvent() or the destructor.
 */
#include "TesselApp/Notation/Views/LilyPondPreviewPane.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Notation/LilyPondPreviewEngine.h"
#include "TesselApp/Notation/Views/LilyPondPDFView.h"
#include "TesselApp/Notation/Views/PDFLinkOpener.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/LilyPondToolchain.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselGreyToggle.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QProgressBar *smallSpinner()
{
    auto *spinner = new QProgressBar;
    // A minimum and maximum that are both 0 make the bar a busy indicator, so it needs no progress
    // value.
    spinner->setRange(0, 0);
    spinner->setFixedSize(32, 8);
    spinner->setTextVisible(false);
    return spinner;
}

/// An empty-state placeholder: the note symbol, a title and a description.
QWidget *placeholder(const QString &name, const QString &title, QWidget *description, QWidget *actions = nullptr)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // centred vertically.
    column->addStretch(1);
    auto *symbol = new QLabel(QStringLiteral("\u266A"));
    QFont big = symbol->font();
    big.setPointSizeF(big.pointSizeF() * 3);
    symbol->setFont(big);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    // Across the whole width: an aligned item gets its size hint, whose height is for another width,
    // and a wrapped reason shows only its first lines.
    column->addWidget(description);
    if (actions)
        column->addWidget(actions, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// Makes text the user can select and copy. Plain text format shows characters such as "<" and "&"
// as they are instead of reading them as markup. The object name is a default that a caller may
// replace, as the not-found page does.
QLabel *selectable(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

TesselButton *exportButton(const QString &title, const QString &name)
{
    auto *button = new TesselButton(TesselButton::Style::small, QStringLiteral("\u2193 ") + title);
    button->setObjectName(name);
    return button;
}

} // namespace

LilyPondPreviewPane::LilyPondPreviewPane(TesselDocument &document, LilyPondPreviewEngine &engine,
    std::function<void()> detach, std::function<void()> reattach, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("notationPreviewPane"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 8);
    header->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Notation Preview"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    m_spinner = smallSpinner();
    m_spinner->setObjectName(QStringLiteral("compilingSpinner"));
    header->addWidget(m_spinner);
    const auto headerButton
        = [header](const QString &glyph, const QString &name, const QString &tip, std::function<void()> action) {
              auto *button = new QToolButton;
              button->setObjectName(name);
              button->setText(glyph);
              button->setAutoRaise(true);
              button->setToolTip(tip);
              // The button is the connection's context, and the lambda holds its own copy of the
              // action, so the action lives as long as the button does.
              QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
              header->addWidget(button);
          };
    // An empty function leaves its button out. The detached window passes an empty detach and a
    // reattach that closes the window, so its pane offers only the return button.
    if (detach)
        headerButton(QStringLiteral("\u2922"), QStringLiteral("detachButton"), QStringLiteral("Open in its own window"),
            std::move(detach));
    if (reattach)
        headerButton(QStringLiteral("\u2921"), QStringLiteral("reattachButton"),
            QStringLiteral("Return to main window"), std::move(reattach));
    column->addLayout(header);
    column->addWidget(divider());

    // The pages must be added in the order of the Centre values, because refreshView() casts the
    // value to the page index: notFound is 0, score 1, noPreview 2 and making 3. A page inserted
    // between them needs its enumerator at the same place.
    m_centre = new QStackedWidget;
    m_centre->setObjectName(QStringLiteral("notationCentre"));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 8, 0, 0);
    auto *again = new QPushButton(QStringLiteral("Check Again"));
    again->setObjectName(QStringLiteral("checkAgainButton"));
    connect(again, &QPushButton::clicked, this, &LilyPondPreviewPane::checkAgain);
    actionRow->addWidget(again);
    auto *site = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(QString::fromLatin1(LilyPondToolchain::downloadURL),
                                    QString::fromLatin1(LilyPondToolchain::siteName)));
    site->setObjectName(QStringLiteral("downloadLink"));
    site->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label opens the link in the browser itself, so no handler is connected for it.
    site->setOpenExternalLinks(true);
    actionRow->addWidget(site);
    QLabel *notFoundText = selectable(LilyPondToolchain::notFoundText());
    notFoundText->setObjectName(QStringLiteral("notFoundText"));
    notFoundText->setAlignment(Qt::AlignLeft);
    m_centre->addWidget(
        placeholder(QStringLiteral("lilyPondNotFound"), QStringLiteral("LilyPond Not Found"), notFoundText, actions));
    m_pdf = new LilyPondPDFView;
    // The work folder is asked for at the click, not when the pane is made, so the link is checked
    // against the folder the engine uses then. The opener's result is dropped: a refused link does
    // nothing.
    m_pdf->linkClicked = [this](const QString &url) { PDFLinkOpener::open(url, m_engine.workDirectory()); };
    m_centre->addWidget(m_pdf);
    m_noPreviewText = selectable(QString());
    m_noPreviewText->setAlignment(Qt::AlignCenter);
    m_centre->addWidget(placeholder(QStringLiteral("noPreviewYet"), QStringLiteral("No Preview Yet"), m_noPreviewText));
    m_centre->addWidget(
        placeholder(QStringLiteral("makingPreview"), QStringLiteral("Making the Preview"), smallSpinner()));
    column->addWidget(m_centre, 1);

    // The divider and the scroll area share one widget, so hiding the strip also removes its line.
    // The scroll area's height limit makes a long message scroll instead of taking room from the
    // score.
    m_statusStrip = new QWidget;
    auto *stripColumn = new QVBoxLayout(m_statusStrip);
    stripColumn->setContentsMargins(0, 0, 0, 0);
    stripColumn->setSpacing(0);
    stripColumn->addWidget(divider());
    auto *statusScroll = new QScrollArea;
    statusScroll->setObjectName(QStringLiteral("statusStrip"));
    statusScroll->setWidgetResizable(true);
    statusScroll->setFrameShape(QFrame::NoFrame);
    statusScroll->setMaximumHeight(80);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setContentsMargins(8, 8, 8, 8);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Two points under the pane's font, but at least 8: 13 gives 11, and 9 gives 8 rather than 7.
    // A font sized in pixels reports -1 as its point size and gets 8 too.
    mono.setPointSizeF(std::max(8.0, font().pointSizeF() - 2));
    m_status->setFont(mono);
    QPalette red = m_status->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x45, 0x3a));
    m_status->setPalette(red);
    statusScroll->setWidget(m_status);
    stripColumn->addWidget(statusScroll);
    column->addWidget(m_statusStrip);
    column->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    m_refresh = new TesselButton(TesselButton::Style::small, QStringLiteral("\u21BB"));
    m_refresh->setObjectName(QStringLiteral("recomputeButton"));
    m_refresh->setToolTip(QStringLiteral("Recompute the preview now"));
    connect(m_refresh, &TesselButton::clicked, this, &LilyPondPreviewPane::recompute);
    footer->addWidget(m_refresh);
    m_auto = new TesselGreyToggle(QStringLiteral("Auto"), TesselGreyToggle::Size::mini);
    m_auto->setObjectName(QStringLiteral("autoSwitch"));
    m_auto->setCheckable(true);
    m_auto->setToolTip(QStringLiteral("Automatically recompute the preview when the document is saved"));
    connect(m_auto, &TesselGreyToggle::toggled, this, [this](bool on) { m_engine.setAutoUpdateEnabled(on); });
    footer->addWidget(m_auto);
    footer->addStretch(1);
    m_musicXML = exportButton(QStringLiteral("MusicXML"), QStringLiteral("exportMusicXMLButton"));
    // The extension selects the branch in exportTo(); "musicxml" is the one that neither
    // comparison there matches.
    connect(m_musicXML, &TesselButton::clicked, this, [this] { exportTo(QStringLiteral("musicxml")); });
    footer->addWidget(m_musicXML);
    m_exportPDF = exportButton(QStringLiteral("PDF"), QStringLiteral("exportPDFButton"));
    connect(m_exportPDF, &TesselButton::clicked, this, [this] { exportTo(QStringLiteral("pdf")); });
    footer->addWidget(m_exportPDF);
    m_exportLy = exportButton(QStringLiteral("LilyPond"), QStringLiteral("exportLilyPondButton"));
    connect(m_exportLy, &TesselButton::clicked, this, [this] { exportTo(QStringLiteral("ly")); });
    footer->addWidget(m_exportLy);
    column->addLayout(footer);

    // The connections come after all the widgets are made, because refreshView() uses the widget
    // pointers without checking them.
    connect(&m_engine, &LilyPondPreviewEngine::stateChanged, this, &LilyPondPreviewPane::refreshView);
    connect(&m_engine, &LilyPondPreviewEngine::pdfChanged, this, &LilyPondPreviewPane::refreshView);
    connect(&m_engine, &NotationPreview::autoUpdateEnabledChanged, this, &LilyPondPreviewPane::refreshView);
    // The active layer's sequence is read again when the layers or the tree change; only another
    // sequence schedules. The tree changes once per object in an undo or a batch: read once after.
    connect(&document.strips(), &DocumentStrips::stripsChanged, this, [this] { readSequence(false); });
    connect(&document.strips(), &DocumentStrips::activeStripIDChanged, this, [this] { readSequence(false); });
    connect(&document, &TesselDocument::structureChanged, this, [this] { m_treeChanged.request(); });
    // The search may end after the pane is made. The first answer is kept through m_foundDecided,
    // and later signals change nothing; only checkAgain() replaces it.
    connect(&LilyPondToolchain::events(), &LilyPondToolchainEvents::resolved, this, [this] {
        if (!m_foundDecided && LilyPondToolchain::isResolved()) {
            m_foundDecided = true;
            m_lilyPondFound = LilyPondToolchain::isAvailableNow();
            refreshView();
        }
    });
    // The pane is not visible yet, so this stores the sequence without scheduling anything. The
    // first request to the engine comes from showEvent().
    readSequence(false);
    refreshView();
}

LilyPondPreviewPane::~LilyPondPreviewPane()
{
    // A pane destroyed while it is shown still has its filter installed, and hideEvent() of this
    // class can no longer run once this destructor has finished.
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

const TesselPreferences *LilyPondPreviewPane::preferences() const
{
    return ApplicationPreferences::instance();
}

QString LilyPondPreviewPane::suggestedName() const
{
    if (!m_sequence)
        return {};
    // A name that is missing or not text gives an empty string, for which proposedName() puts
    // "score".
    const TCValue name = m_sequence->valueForKey(u"name");
    return name.isText() ? name.text() : QString();
}

QString LilyPondPreviewPane::proposedName(const QString &extension) const
{
    const QString name = suggestedName();
    return (name.isEmpty() ? QStringLiteral("score") : name) + u'.' + extension;
}

// Takes over the sequence being edited. Sequences are compared by uuid, so reading the same one
// again, edited or not, schedules nothing unless `force` is set. A layer that loses its sequence
// gives an empty id, which counts as a change, and the engine is then handed a null sequence.
void LilyPondPreviewPane::readSequence(bool force)
{
    if (!m_document)
        return;
    const TesselObjectPtr sequence = m_document->canvas().editedSequence();
    const QString id = sequence ? sequence->uuid() : QString();
    const bool changed = id != m_sequenceID;
    // Stored even when the id is unchanged, so that recomputes and exports work on the object the
    // canvas returned last.
    m_sequence = sequence;
    m_sequenceID = id;
    // While the pane is hidden, a change is only remembered; the forced read in showEvent() makes
    // up for it.
    if ((changed || force) && isVisible())
        m_engine.scheduleRegenerate(m_sequence, preferences());
    refreshView();
}

void LilyPondPreviewPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The search may have ended before this pane connected to its signal, in which case the signal
    // never reaches it, so the answer is also picked up here.
    if (!m_foundDecided && LilyPondToolchain::isResolved()) {
        m_foundDecided = true;
        m_lilyPondFound = LilyPondToolchain::isAvailableNow();
    }
    // The widget already counts as visible during its show event, so this forced read passes the
    // isVisible() test and schedules even for a sequence that was read while the pane was hidden.
    readSequence(true);
    // The flag pairs each installation of the filter with one removal, whether hideEvent() or the
    // destructor gets to it.
    if (!m_monitoring) {
        m_monitoring = true;
        qApp->installEventFilter(this);
    }
}

void LilyPondPreviewPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_monitoring) {
        m_monitoring = false;
        qApp->removeEventFilter(this);
    }
}

bool LilyPondPreviewPane::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+S anywhere in the application: the save goes ahead, and the preview recomputes from
    // the sequence in memory. With Ctrl, text() is a control character, so the key decides.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        // Ctrl+Shift+S is left out, and so are the repeats of a held key, which would otherwise
        // start one recompute after another. With Auto off or without a sequence, the key has no
        // effect here.
        if (key->key() == Qt::Key_S && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)
            && !key->isAutoRepeat() && m_engine.autoUpdateEnabled() && m_sequence) {
            const TesselObjectPtr sequence = m_sequence;
            // The zero timer fires once control is back in the event loop, after this key press
            // has been handled. The sequence is captured now, so a layer change in between does
            // not swap it, and the timer is dropped if the pane is destroyed first.
            QTimer::singleShot(0, this, [this, sequence] { m_engine.regenerateNow(sequence, preferences()); });
        }
    }
    // The base class returns false, so the key press goes on to its widget and is not consumed
    // here.
    return QWidget::eventFilter(watched, event);
}

// Goes past the debounce of scheduleRegenerate(). The test for a sequence matters for
// checkAgain(), which calls this without looking.
void LilyPondPreviewPane::recompute()
{
    if (m_sequence)
        m_engine.regenerateNow(m_sequence, preferences());
}

void LilyPondPreviewPane::checkAgain()
{
    // The search may ask the login shell, so it runs on a worker; the pane says when it knows.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        // The watcher is emitting its signal at this point, so it is deleted later; its result can
        // still be read on the next line.
        watcher->deleteLater();
        m_lilyPondFound = watcher->result();
        m_foundDecided = true;
        refreshView();
        // The view is refreshed first, the recompute follows, and the signal comes last, so
        // listeners find the pane's state already settled.
        if (m_lilyPondFound)
            recompute();
        emit checkedAgain();
    });
    // Set after the connection, so that even a search that ends at once is reported. The worker's
    // lambda captures nothing of the pane and may outlast it.
    watcher->setFuture(QtConcurrent::run([] { return LilyPondToolchain::refresh().has_value(); }));
}

LilyPondPreviewPane::Centre LilyPondPreviewPane::centre() const
{
    // Without lilypond no other case is tried, even if the engine holds a PDF. Until the search
    // has answered, the page is "making", so "LilyPond Not Found" does not flash up before it is
    // known.
    if (!m_lilyPondFound)
        return m_foundDecided ? Centre::notFound : Centre::making;
    // Tested before the compiling state, so an existing score stays on view while a new one is
    // made; only the header's spinner tells of the work.
    if (!m_engine.pdfPath().isEmpty())
        return Centre::score;
    // A request still waiting out its delay counts as work. With no PDF, isScheduled() true and
    // isCompiling() false, the result is `making`, not `noPreview`.
    if (!m_engine.isScheduled() && !m_engine.isCompiling())
        return Centre::noPreview;
    return Centre::making;
}

void LilyPondPreviewPane::refreshView()
{
    const Centre shown = centre();
    m_centre->setCurrentIndex(int(shown));
    m_pdf->setPDF(m_engine.pdfPath(), m_engine.pdfRevision());
    // A status message is seen in one place only: on this page while there is no PDF, and in the
    // strip below once there is one.
    m_noPreviewText->setText(
        m_engine.statusMessage().value_or(QStringLiteral("Load a sequence into the active layer.")));
    m_spinner->setVisible(m_engine.isCompiling());
    const bool strip = m_engine.statusMessage().has_value() && !m_engine.pdfPath().isEmpty();
    m_statusStrip->setVisible(strip);
    m_status->setText(m_engine.statusMessage().value_or(QString()));
    m_refresh->setVisible(bool(m_sequence));
    m_refresh->setEnabled(!m_engine.isCompiling());
    {
        // setChecked() would emit toggled(), whose handler writes the value back to the engine.
        // The blocker makes this a plain copy from engine to switch, and the braces end the
        // blocking right after it.
        const QSignalBlocker blocker(m_auto);
        m_auto->setChecked(m_engine.autoUpdateEnabled());
    }
    // MusicXML is written from the sequence itself and needs no engraving. The other two exports
    // depend on files the engine already has, so they are tested by its paths and not by the
    // sequence.
    m_musicXML->setVisible(bool(m_sequence));
    m_exportPDF->setEnabled(!m_engine.pdfPath().isEmpty());
    m_exportLy->setEnabled(!m_engine.lastLyPath().isEmpty());
}

void LilyPondPreviewPane::exportTo(const QString &extension)
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::SaveRequest request;
    request.proposedName = proposedName(extension);
    if (extension == u"pdf") {
        request.nameFilters = {QStringLiteral("PDF documents (*.pdf)")};
        request.defaultSuffix = extension;
    } else if (extension == u"ly") {
        request.nameFilters = {QStringLiteral("LilyPond files (*.ly)"), QStringLiteral("All files (*)")};
    }
    // The answer arrives through a callback, by which time the pane may be gone; the guarded
    // pointer is then null and the callback returns.
    const QPointer<LilyPondPreviewPane> alive(this);
    // MusicXML exports the sequence that was current at the click, even if the layer changes while
    // the panel is open. PDF and LilyPond exports use what the engine has when the answer comes.
    const TesselObjectPtr sequence = m_sequence;
    panels->beginChoosingSaveDestination(request, [alive, extension, sequence](const std::optional<QString> &chosen) {
        if (!alive || !chosen || chosen->isEmpty())
            return;
        LilyPondPreviewEngine &engine = alive->m_engine;
        if (extension == u"pdf")
            engine.exportPDF(*chosen);
        else if (extension == u"ly")
            engine.exportLilyPondSource(*chosen);
        else if (sequence)
            engine.exportMusicXML(sequence, alive->preferences(), *chosen);
    });
}
