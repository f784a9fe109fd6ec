/*
 * Edits a copy of the document's output set-up, held in m_channels, m_ring and m_routing, and
 * plays test bursts through it. The setters change the copy and then call refresh(), which writes
 * the state into the widgets; a new channel count goes through rebuildRows() first, as it needs
 * other rows. edited() joins the three fields into the set-up that the display, the test and OK
 * work from. A test puts the edited routing on the audio host, so stopTest() has to follow it to
 * give the host the document's routing back.
 */
#include "TesselApp/Playback/Views/OutputSetupView.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"

#include <Controls/TesselKitColours.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <TesselCore/TesselError.h>
#include <TesselPlayback/OutputChannelTest.h>
#include <TesselPlayback/TesselAudioHost.h>
#include <Text/TesselFont.h>

#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// How long a channel's row stays marked during a test. With four channels the marks move at 700,
// 1400 and 2100 ms and the test stops at 2800 ms.
constexpr int testStepMilliseconds = 700;

QLabel *smallLabel(const QString &text, int pixels, bool secondary)
{
    QLabel *label = secondary ? OptionsSheet::secondaryLabel(text) : new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

} // namespace

QString OutputSetupView::levelText(double levelDB)
{
    // Going through an integer drops the sign of a rounded zero: -0.4 gives "0 dB", not a minus
    // zero. A level of -29.6 gives 30 with the minus sign.
    return QString::number(qint64(std::round(levelDB))).replace(u'-', u'\u2212') + QStringLiteral(" dB");
}

OutputSetupView::OutputSetupView(
    TesselDocument &document, TesselAudioHost *host, TesselPreferences *preferences, QWidget *parent)
    : OptionsSheet(parent, 360, QStringLiteral("Output Setup"),
        QStringLiteral("The channels this document is written for. Pan places sounds among them; Csound gets the "
                       "same number of channels."))
    , m_document(&document)
    , m_host(host)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("OutputSetupView"));
    setWindowTitle(QStringLiteral("Output Setup"));
    m_help = new TesselSymbolButton(QStringLiteral("questionmark.circle"));
    m_help->setObjectName(QStringLiteral("outputSetupHelp"));
    tesselTooltip(m_help, QStringLiteral("The Output Setup chapter of the manual"));
    connect(
        m_help, &QAbstractButton::clicked, this, [] { HelpTopicPresenter::showTopic(QStringLiteral("Output Setup")); });
    addToHeader(m_help);
    // The document's own set-up; the count and a routing of the same length load together, so no
    // remembered routing is consulted here.
    const OutputSetup &current = document.viewState().outputSetup();
    m_channels = int(current.channelCount());
    m_ring = current.ring;
    m_routing = current.routedOutputs();

    m_channelsField = new QSpinBox;
    m_channelsField->setObjectName(QStringLiteral("channelsField"));
    m_channelsField->setRange(1, 64);
    m_channelsField->setAlignment(Qt::AlignRight);
    // Set before the signal is connected, so that opening the sheet doesn't run setChannels()
    // while the rows and menus are still missing.
    m_channelsField->setValue(m_channels);
    connect(m_channelsField, &QSpinBox::valueChanged, this, &OutputSetupView::setChannels);
    addRow(QStringLiteral("Channels"), m_channelsField);
    m_arrangement = new TesselSmallMenu;
    m_arrangement->setObjectName(QStringLiteral("arrangementMenu"));
    m_arrangement->setOnSelect([this](const std::optional<QString> &id) { chooseArrangement(id); });
    addRow(QStringLiteral("Arrangement"), m_arrangement);
    m_note = secondaryLabel(QString());
    m_note->setWordWrap(true);
    addToColumn(m_note);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    addToColumn(divider);

    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    auto *routingTitle = new QLabel(QStringLiteral("Routing"));
    QFont titleFont = routingTitle->font();
    titleFont.setWeight(QFont::DemiBold);
    routingTitle->setFont(titleFont);
    headingRow->addWidget(routingTitle);
    headingRow->addStretch(1);
    m_presets = new TesselSmallMenu;
    m_presets->setObjectName(QStringLiteral("presetsMenu"));
    m_presets->setOnSelect([this](const std::optional<QString> &id) { choosePreset(id); });
    headingRow->addWidget(m_presets);
    m_level = new QSlider(Qt::Horizontal);
    m_level->setObjectName(QStringLiteral("levelSlider"));
    m_level->setAccessibleName(QStringLiteral("Level"));
    m_level->setRange(-60, -6);
    m_level->setFixedWidth(76);
    // Also set before its connection; otherwise opening the sheet would write the rounded level
    // back to the preferences.
    m_level->setValue(int(std::round(preferences ? preferences->outputTestLevelDB() : -30)));
    connect(m_level, &QSlider::valueChanged, this, [this](int value) { setTestLevel(value); });
    m_levelLabel = smallLabel(QString(), 10, true);
    m_levelLabel->setFixedWidth(40);
    m_levelLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *level = row({m_level, m_levelLabel});
    tesselTooltip(level, QStringLiteral("The level of the test bursts"));
    headingRow->addWidget(level);
    m_test = new QPushButton(QStringLiteral("Test"));
    m_test->setObjectName(QStringLiteral("testButton"));
    // Keeps Return on the OK button even when Test has the focus.
    m_test->setAutoDefault(false);
    m_test->setToolTip(
        QStringLiteral("Plays a short noise burst on each internal channel in turn, through the routing."));
    connect(m_test, &QPushButton::clicked, this, [this] {
        if (m_testingChannel)
            stopTest();
        else
            startTest();
    });
    headingRow->addWidget(m_test);
    addToColumn(heading);
    QLabel *routingCaption = secondaryLabel(
        QStringLiteral("Internal channels are the document's own channels, the ones pan, the ring and the meters "
                       "use. Output channels are the outputs of the audio device, where the cables go in."));
    routingCaption->setWordWrap(true);
    // The sheet's width of 360 less its two side margins of 20.
    routingCaption->setFixedWidth(320);
    addToColumn(routingCaption);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("routingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    scroll->setWidget(m_rows);
    addToColumn(scroll);
    auto *warnings = new QWidget;
    m_warnings = new QVBoxLayout(warnings);
    m_warnings->setContentsMargins(0, 0, 0, 0);
    addToColumn(warnings);
    // The test ends first, which puts the document's old routing on the host, and only then does
    // the document receive the new set-up. The stopTest() that accept() reaches through done()
    // then finds nothing to stop. If the document has gone, the routing is still remembered and
    // the sheet closes.
    connect(addButtons(QStringLiteral("OK")), &QPushButton::clicked, this, [this] {
        stopTest();
        const OutputSetup setup = edited();
        if (m_document)
            m_document->playback().setOutputSetup(setup);
        TesselPreferences::rememberRouting(setup.routedOutputs());
        accept();
    });
    m_testTimer.setInterval(testStepMilliseconds);
    connect(&m_testTimer, &QTimer::timeout, this, &OutputSetupView::step);
    // Playback can start or end while the sheet is open, and refresh() enables or disables Test to
    // match.
    if (m_document)
        connect(&m_document->playback(), &DocumentPlayback::isPlayingChanged, this, &OutputSetupView::refresh);
    // Has to come last: it ends in refresh(), which uses the widgets made above without null
    // checks.
    rebuildRows();
}

// Covers a sheet deleted without being closed through done(). The child widgets still exist in
// this body, so the refresh() inside stopTest() can use them.
OutputSetupView::~OutputSetupView()
{
    stopTest();
}

// QDialog sends accept(), reject(), Escape and the window's close button through here, so a test
// ends however the sheet is closed.
void OutputSetupView::done(int result)
{
    stopTest();
    OptionsSheet::done(result);
}

OutputSetup OutputSetupView::edited() const
{
    return OutputSetup(std::max(m_channels, 1), m_ring).withRouting(m_routing);
}

// Gives 0 when there is no host. refresh() then offers as many outputs as there are internal
// channels.
qint64 OutputSetupView::deviceOutputs() const
{
    return m_host ? m_host->deviceOutputChannelCount() : 0;
}

// Changes the count and finds a routing of the new length. A routing remembered for that count
// wins; otherwise the present one is resized. Going from the routing {1, 2} to 4 channels looks up
// a remembered routing for 4 and, failing that, resizes a two-channel set-up to 4.
void OutputSetupView::setChannels(int channels)
{
    channels = std::max(channels, 1);
    if (channels == m_channels)
        return;
    m_channels = channels;
    // No lookup when the routing already has the wanted length, so a remembered one can't replace
    // it.
    const auto remembered
        = qsizetype(channels) != m_routing.size() ? TesselPreferences::rememberedRouting(channels) : std::nullopt;
    if (remembered)
        m_routing = *remembered;
    else
        m_routing = OutputSetup(std::max<qsizetype>(m_routing.size(), 1), m_ring)
                        .withRouting(m_routing)
                        .resized(channels)
                        .routedOutputs();
    // For calls that don't come from the field. setValue() signals back into this method, which
    // returns at once because m_channels already holds the new count.
    if (m_channelsField->value() != channels)
        m_channelsField->setValue(channels);
    rebuildRows();
}

// No choice leaves the flag as it was, and an id other than "ring" means a line. The refresh runs
// either way, so the menu shows the state that is kept.
void OutputSetupView::chooseArrangement(const std::optional<QString> &id)
{
    if (id)
        m_ring = *id == u"ring";
    refresh();
}

void OutputSetupView::choosePreset(const std::optional<QString> &id)
{
    const qint64 n = edited().channelCount();
    if (id == u"inOrder") {
        m_routing.clear();
        for (qint64 c = 1; c <= n; ++c)
            m_routing.append(c);
    } else if (id == u"pairs") {
        // Not every count has a pairs routing. Without one the present routing stays.
        if (const auto pairs = OutputSetup::pairsFrontToRear(n))
            m_routing = *pairs;
    }
    refresh();
}

// Ids are output numbers as text, as refresh() makes them. A missing or non-numeric id leaves `ok`
// false and changes nothing.
void OutputSetupView::chooseOutput(int channel, const std::optional<QString> &id)
{
    bool ok = false;
    const qint64 output = id ? id->toLongLong(&ok) : 0;
    if (!ok)
        return;
    // Starts from the normalised routing rather than m_routing. Channels count from 1 and the list
    // from 0, so channel 3 sets routing[2]; a channel outside the list is ignored.
    QList<qint64> routing = edited().routedOutputs();
    if (channel >= 1 && channel <= routing.size())
        routing[channel - 1] = output;
    m_routing = routing;
    refresh();
}

void OutputSetupView::setTestLevel(double levelDB)
{
    // NaN is caught first because std::clamp would let it through. Other levels are rounded and
    // held to the slider's range: -72.4 becomes -60 and -3 becomes -6.
    const double level = std::isnan(levelDB) ? -30 : std::clamp(std::round(levelDB), -60.0, -6.0);
    if (m_preferences)
        m_preferences->setOutputTestLevelDB(level);
    // A running test takes the new level at once, without a restart.
    if (m_channelTest)
        m_channelTest->setLevelDB(float(level));
    refresh();
}

// Starts a test in a fixed order: end the old one, start the host, read the device's output count,
// set the channel map, then start the bursts. The member state is set only once everything has
// succeeded, so the early returns leave the sheet without a running test.
void OutputSetupView::startTest()
{
    stopTest();
    if (!m_host || !m_document)
        return;
    TesselError error;
    if (!m_host->start(&error)) {
        m_document->notices().setErrorMessage(QStringLiteral("Couldn't start the test: ") + error.description());
        return;
    }
    const qint64 device = deviceOutputs();
    if (device < 1) {
        m_document->notices().setErrorMessage(
            QStringLiteral("Couldn't start the test: the output device has no output channels."));
        return;
    }
    const OutputSetup setup = edited();
    // An in-order routing needs no map, so the host gets none. The map is made once per test, so
    // routing edits made during a test are heard only in the next one.
    m_host->setOutputChannelMap(
        setup.isRoutedInOrder() ? std::nullopt : std::optional<std::vector<int>>(setup.deviceChannelMap(device)));
    // Tests no more channels than the device has outputs: 8 internal channels on a 2-output device
    // give a count of 2. The list passed on counts from 0, while m_testingChannel counts from 1.
    const int count = int(std::min(device, setup.channelCount()));
    std::vector<int> channels;
    for (int c = 0; c < count; ++c)
        channels.push_back(c);
    auto test = std::make_unique<OutputChannelTest>(*m_host);
    const double level = m_preferences ? m_preferences->outputTestLevelDB() : -30;
    // The test isn't held in m_channelTest yet, so stopTest() would return early without restoring
    // the host. That is why the routing is put back here.
    if (!test->start(channels, float(level))) {
        // Nothing sounds: the document's routing goes back on the host.
        m_document->playback().applyOutputRouting(*m_host);
        return;
    }
    m_channelTest = std::move(test);
    m_testCount = count;
    m_testingChannel = 1;
    m_testTimer.start();
    refresh();
}

// Moves the mark to the next row on each timer tick; it doesn't choose what sounds. With
// m_testCount 2, the first tick marks channel 2 and the second ends the test.
void OutputSetupView::step()
{
    if (!m_testingChannel || *m_testingChannel >= m_testCount) {
        stopTest();
        return;
    }
    m_testingChannel = *m_testingChannel + 1;
    refresh();
}

// Can be called at any time, and repeatedly. When no test is running it returns before touching
// the host or the widgets.
void OutputSetupView::stopTest()
{
    m_testTimer.stop();
    if (!m_channelTest && !m_testingChannel)
        return;
    // The bursts stop before the routing is swapped, so none is sent through the document's own
    // map. Both members are cleared before refresh(), which reads m_testingChannel for the
    // button's title and the row marks.
    if (m_channelTest)
        m_channelTest->stop();
    m_channelTest.reset();
    m_testingChannel.reset();
    if (m_host && m_document)
        m_document->playback().applyOutputRouting(*m_host);
    if (m_test)
        refresh();
}

QStringList OutputSetupView::warnings() const
{
    return edited().routingWarnings(deviceOutputs());
}

void OutputSetupView::rebuildRows()
{
    // deleteLater() leaves the child list unchanged while the loop walks it; a direct delete would
    // alter it. The layout is a child too but not a widget, so it is deleted separately.
    for (QObject *child : m_rows->children())
        if (child->isWidgetType())
            child->deleteLater();
    // A widget takes a new layout only once its old one is gone. On the first call there is none,
    // and deleting null does nothing.
    delete m_rows->layout();
    // These lists point at the widgets just given up, so they must be emptied before refresh()
    // walks them again.
    m_outputMenus.clear();
    m_channelLabels.clear();
    auto *grid = new QGridLayout(m_rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    for (const auto &[column, text] :
        {std::pair{0, QStringLiteral("Internal channel")}, {2, QStringLiteral("Output channel")}}) {
        QLabel *header = smallLabel(text, 11, true);
        QFont font = header->font();
        font.setWeight(QFont::Medium);
        header->setFont(font);
        grid->addWidget(header, 0, column, column == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    const int channels = int(edited().channelCount());
    // Row 0 holds the headers, so grid row n is internal channel n. Both lists get one entry per
    // row, which lets refresh() use a single index for the two.
    for (int n = 1; n <= channels; ++n) {
        QLabel *number = smallLabel(QString::number(n), 11, false);
        grid->addWidget(number, n, 0, Qt::AlignHCenter);
        grid->addWidget(smallLabel(QStringLiteral("\u2192"), 11, true), n, 1);
        auto *menu = new TesselSmallMenu;
        menu->setObjectName(QStringLiteral("outputMenu%1").arg(n));
        menu->setOnSelect([this, n](const std::optional<QString> &id) { chooseOutput(n, id); });
        grid->addWidget(menu, n, 2, Qt::AlignLeft);
        m_channelLabels.append(number);
        m_outputMenus.append(menu);
    }
    grid->setColumnStretch(2, 1);
    for (int r = 0; r <= channels; ++r)
        grid->setRowMinimumHeight(r, 20);
    // The parent of m_rows is the scroll area's viewport, and the viewport's parent is the scroll
    // area. A line counts as 24, the 20 minimum plus 4 spacing: two channels give 3 × 24 = 72,
    // while nine would give 240 and are held to 220, so the rows scroll.
    static_cast<QScrollArea *>(m_rows->parentWidget()->parentWidget())
        ->setFixedHeight(std::min((channels + 1) * 24, 220));
    refresh();
}

// Writes the whole state into the widgets but doesn't add or remove channel rows. After a change
// of count, rebuildRows() must run first so that the rows match the set-up.
void OutputSetupView::refresh()
{
    const OutputSetup setup = edited();
    const qint64 n = setup.channelCount();
    m_arrangement->setInputs(
        {{QStringLiteral("ring"), QStringLiteral("Ring")}, {QStringLiteral("line"), QStringLiteral("Line")}},
        n > 2 && m_ring ? QStringLiteral("ring") : QStringLiteral("line"), QStringLiteral("\u2014"), std::nullopt,
        TesselSmallMenuSize::action);
    // Below three channels the menu shows Line and is disabled, but m_ring keeps its value, so a
    // ring shows again when the count goes back to 3.
    m_arrangement->setEnabled(n >= 3);
    if (n > 2 && m_ring)
        m_note->setText(QStringLiteral("A circle of channels: past channel %1 comes channel 1 again.").arg(n));
    else if (n > 2)
        m_note->setText(QStringLiteral("A row of channels: channel 1 and channel %1 are the ends.").arg(n));
    else
        m_note->setText(QStringLiteral("One or two channels are always a line."));

    QList<TesselSmallMenuOption> presets{{QStringLiteral("inOrder"), QStringLiteral("In order")}};
    if (OutputSetup::pairsFrontToRear(n))
        presets.append({QStringLiteral("pairs"), QStringLiteral("Pairs front to rear")});
    m_presets->setInputs(presets, std::nullopt, QStringLiteral("Presets"), std::nullopt, TesselSmallMenuSize::compact);

    QList<TesselSmallMenuOption> outputs;
    // At least as many outputs as internal channels are offered, even on a smaller device: 8
    // channels on 2 outputs list 1 to 8.
    const qint64 offered = std::max<qint64>({deviceOutputs(), n, 1});
    for (qint64 o = 1; o <= offered; ++o)
        outputs.append({QString::number(o), QString::number(o)});
    const QPalette palette = this->palette();
    for (int i = 0; i < m_outputMenus.size(); ++i) {
        m_outputMenus[i]->setInputs(outputs, QString::number(setup.output(i + 1)), QStringLiteral("\u2014"),
            std::nullopt, TesselSmallMenuSize::compact);
        QLabel *number = m_channelLabels[i];
        // An empty optional equals no number, so no row is marked when no test runs.
        const bool sounding = m_testingChannel == i + 1;
        QFont font = number->font();
        font.setBold(sounding);
        number->setFont(font);
        QPalette colours = number->palette();
        // The plain colour is set again as well, to clear the mark left by the previous step.
        colours.setColor(
            QPalette::WindowText, sounding ? palette.color(QPalette::Highlight) : TesselKitColours::primary(palette));
        number->setPalette(colours);
    }

    // takeAt() hands over the layout item, and deleting the item doesn't delete its widget, so
    // both are deleted, the widget first while the item can still name it.
    while (QLayoutItem *item = m_warnings->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor orange(255, 149, 0);
    for (const QString &warning : warnings()) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("routingWarning"));
        auto *parts = new QHBoxLayout(line);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(4);
        auto *symbol = new QLabel;
        symbol->setObjectName(QStringLiteral("warningSymbol"));
        const QFont caption = tesselFont(TesselFontRole::detail);
        // The symbol is as tall as a line of the warning's text and is drawn at the screen's pixel
        // ratio to stay sharp.
        const int side = QFontMetrics(caption).height();
        symbol->setPixmap(QPixmap::fromImage(TesselSymbolButton::tinted(
            QStringLiteral("exclamationmark.triangle"), orange, QSize(side, side), devicePixelRatioF())));
        auto *text = new QLabel(warning);
        text->setObjectName(QStringLiteral("warningText"));
        text->setFont(caption);
        text->setWordWrap(true);
        QPalette colours = text->palette();
        colours.setColor(QPalette::WindowText, orange);
        text->setPalette(colours);
        parts->addWidget(symbol, 0, Qt::AlignTop);
        parts->addWidget(text, 1);
        m_warnings->addWidget(line);
    }

    const double level = m_preferences ? m_preferences->outputTestLevelDB() : -30;
    m_levelLabel->setText(levelText(level));
    m_test->setText(m_testingChannel ? QStringLiteral("Stop") : QStringLiteral("Test"));
    // A test replaces the host's channel map, so the button is off while the document plays.
    m_test->setEnabled(!(m_document && m_document->playback().isPlaying()));
}
