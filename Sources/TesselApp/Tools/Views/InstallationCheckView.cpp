/*
 * Shows the result of an installation check as rows and runs the check itself in the background.
 * Two pieces of state drive everything: the last gathered environment, empty until a first result,
 * and a flag that a check is running. The first show or Check Again calls `run`, which sets the
 * flag and starts the gatherer; its result replaces the environment, and `rebuild` derives all
 * visible widgets from the two. Code that changes either of them must call `rebuild` afterwards,
 * since nothing else updates the labels, rows and buttons.
 */
#include "TesselApp/Tools/Views/InstallationCheckView.h"

#include <TesselPlayback/DeviceServiceQuery.h>

#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

using InstallationCheck::Status;

/// The row's status symbol, drawn from a small coloured SVG.
class StatusSymbol : public QWidget
{
public:
    // The picture is chosen once, here, so a changed status needs a new symbol; `rebuild` makes
    // new rows each time. The status is also kept as a plain int property (0 ok, 1 warning, 2
    // problem), readable from outside although this class is local to the file.
    explicit StatusSymbol(Status status)
        : m_renderer(svg(status))
    {
        setFixedSize(22, 22);
        setObjectName(QStringLiteral("statusSymbol"));
        setProperty("status", int(status));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawings use a 24 by 24 view box and are scaled to the 22 pixel widget, a factor of
        // about 0.92.
        m_renderer.render(&painter, QRectF(rect()));
    }

private:
    static QByteArray svg(Status status)
    {
        switch (status) {
        case Status::ok:
            return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="11" fill="#34c759"/><path d="M6.5 12.5l3.5 3.5 7.5-8" fill="none" stroke="#fff" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
        case Status::warning:
            return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 1.5L23 21.5H1z" fill="#ff9500" stroke="#ff9500" stroke-linejoin="round"/><path d="M12 8v6.5" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/><circle cx="12" cy="18" r="1.4" fill="#fff"/></svg>)";
        case Status::problem:
            return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M7.4 1h9.2L23 7.4v9.2L16.6 23H7.4L1 16.6V7.4z" fill="#ff3b30"/><path d="M8 8l8 8M16 8l-8 8" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/></svg>)";
        }
        // Reached only by a value outside the three enumerators; the renderer then has nothing to
        // draw and the symbol stays blank.
        return {};
    }

    QSvgRenderer m_renderer;
};

QLabel *selectableText(const QString &text, bool secondary = false)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without this QLabel guesses the format, and a detail that happens to look like markup would
    // be rendered instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

// Builds one row without a parent; the layout that `rebuild` inserts it into takes it over. The
// advice label exists only for non-empty advice, and the link only while the status is not ok, so
// code looking up these children by name must expect them to be absent.
QWidget *itemRow(const InstallationCheck::Item &item)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("item-") + item.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new StatusSymbol(item.status), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *title = new QLabel(item.title);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    QLabel *detail = selectableText(item.detail);
    detail->setObjectName(QStringLiteral("detail"));
    column->addWidget(detail);
    if (!item.advice.isEmpty()) {
        QLabel *advice = selectableText(item.advice, true);
        advice->setObjectName(QStringLiteral("advice"));
        column->addWidget(advice);
    }
    if (item.status != Status::ok && item.link) {
        const QString address = item.link->toString();
        // The address goes into rich text twice, as target and as visible text, so it is escaped
        // first: "?a=1&b=2" becomes "?a=1&amp;b=2" and is still shown and opened as "?a=1&b=2".
        auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
        link->setObjectName(QStringLiteral("link"));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        link->setOpenExternalLinks(true);
        column->addWidget(link);
    }
    // The stretch gives the text column all the remaining width, which the word-wrapped labels
    // need.
    layout->addLayout(column, 1);
    return row;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Builds the fixed frame of header, scrolling rows and footer, but starts no check: that waits for
// the first show, which leaves time for `setGatherer`. The gatherer is a lambda because `gather`
// has a default argument, which a plain function pointer would lose.
InstallationCheckView::InstallationCheckView(QWidget *parent)
    : QWidget(parent)
    , m_gather([] { return InstallationCheck::gather(); })
{
    setObjectName(QStringLiteral("installationCheckView"));
    setMinimumSize(460, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    m_spinnerRow = new QWidget;
    auto *spinnerLayout = new QHBoxLayout(m_spinnerRow);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->setSpacing(8);
    auto *spinner = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as the check reports no progress.
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 10);
    spinner->setTextVisible(false);
    spinnerLayout->addWidget(spinner);
    auto *checking = new QLabel(QStringLiteral("Checking…"));
    checking->setObjectName(QStringLiteral("checkingLabel"));
    spinnerLayout->addWidget(checking);
    spinnerLayout->addStretch(1);
    headerLayout->addWidget(m_spinnerRow);
    m_headline = new QLabel;
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setWordWrap(true);
    QFont headlineFont = m_headline->font();
    headlineFont.setBold(true);
    m_headline->setFont(headlineFont);
    headerLayout->addWidget(m_headline);
    column->addWidget(header);
    column->addWidget(divider());

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rowsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(14);
    // This stretch keeps the rows at the top and must remain the layout's last entry; `rebuild`
    // counts on it.
    m_rows->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    column->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    m_footer = selectableText(QString(), true);
    m_footer->setObjectName(QStringLiteral("versionLine"));
    footer->addWidget(m_footer, 1);
    m_copy = new QPushButton(QStringLiteral("Copy Report"));
    m_copy->setObjectName(QStringLiteral("copyReportButton"));
    m_copy->setToolTip(QStringLiteral("Copies this check as text, for a feedback report"));
    connect(m_copy, &QPushButton::clicked, this, &InstallationCheckView::copyReport);
    footer->addWidget(m_copy);
    m_again = new QPushButton(QStringLiteral("Check Again"));
    m_again->setObjectName(QStringLiteral("checkAgainButton"));
    connect(m_again, &QPushButton::clicked, this, &InstallationCheckView::run);
    footer->addWidget(m_again);
    column->addLayout(footer);
    // Brings the widgets into the state before any result: spinner visible, headline and version
    // line hidden, Copy Report disabled.
    rebuild();
}

void InstallationCheckView::showEvent(QShowEvent *event)
{
    // Show events come again each time the view is hidden and reshown, so the flag limits the
    // automatic check to the first one.
    QWidget::showEvent(event);
    if (!m_ranOnShow) {
        m_ranOnShow = true;
        run();
    }
}

// Does nothing while a check is running, so results cannot overtake each other. The first
// `rebuild` disables Check Again but keeps the old rows, because the environment is replaced only
// when the new result arrives.
void InstallationCheckView::run()
{
    if (m_checking)
        return;
    m_checking = true;
    rebuild();
    auto *watcher = new QFutureWatcher<InstallationCheck::Environment>(this);
    // Connected before the future is set, so that a check that finishes very quickly is not
    // missed. The watcher is a child of the view, so closing the view early drops the callback
    // too. It is released with `deleteLater` because this code runs inside its own signal.
    connect(watcher, &QFutureWatcher<InstallationCheck::Environment>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_env = watcher->result();
        // Cleared before `rebuild`, which would otherwise leave Check Again disabled, and before
        // the signal, so that a listener may call `run` again.
        m_checking = false;
        rebuild();
        emit checkFinished();
    });
    watcher->setFuture(askDeviceService(m_gather));
}

void InstallationCheckView::copyReport()
{
    if (!m_env)
        return;
    // The items are derived afresh from the stored environment, so during a repeated check this
    // copies the previous result, matching the rows on screen.
    QGuiApplication::clipboard()->setText(InstallationCheck::report(InstallationCheck::items(*m_env), *m_env));
}

void InstallationCheckView::rebuild()
{
    const QList<InstallationCheck::Item> items
        = m_env ? InstallationCheck::items(*m_env) : QList<InstallationCheck::Item>();
    // Depends on the environment and not on the running flag: the spinner belongs to the first
    // check only, and a repeated one shows just in the disabled button.
    m_spinnerRow->setVisible(!m_env);
    m_headline->setVisible(bool(m_env));
    if (m_env)
        m_headline->setText(InstallationCheck::headline(InstallationCheck::overall(items)));
    // Empties the layout down to the trailing stretch: with six rows there are seven entries, and
    // six are taken. `takeAt` hands over only the layout entry, so the row widget has to be
    // deleted separately.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserting at the index puts each row before the stretch: six items take places 0 to 5 and
    // the stretch ends up at 6.
    for (qsizetype i = 0; i < items.size(); ++i)
        m_rows->insertWidget(int(i), itemRow(items[i]));
    m_footer->setVisible(bool(m_env));
    if (m_env) {
        // A part the system did not tell (no model name on most PCs) leaves no separator behind.
        QStringList parts{QStringLiteral("Tessel ") + m_env->version};
        for (const QString &part : {m_env->system, m_env->model})
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        m_footer->setText(parts.join(QStringLiteral(" · ")));
    }
    // Copying needs a result, whereas checking again only needs no check to be running, so the two
    // buttons are enabled independently.
    m_copy->setEnabled(bool(m_env));
    m_again->setEnabled(!m_checking);
}
