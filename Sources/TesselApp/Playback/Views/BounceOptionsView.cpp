/*
 * Gathers the settings for a bounce in one AudioBounceOptions value and starts the bounce with a
 * copy of it. A menu choice or the normalise switch writes to that value and then calls refresh(),
 * which sets the controls from it, so an ignored choice falls back to the stored one. The starting
 * rate comes from the running audio host or, failing that, from a device query whose answer may
 * arrive after the sheet is up. The last step passes through two callbacks, the save panel's and
 * the bounce's, and each checks that what it needs still exists.
 */
#include "TesselApp/Playback/Views/BounceOptionsView.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselTooltips.h>

#include "TesselPlayback/DeviceServiceQuery.h"
#include "TesselPlayback/TesselAudioDevices.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// The 44100 stands until a device rate or a choice replaces it. The level of -0.1 is set even with
// normalising off, so the field has a value once the switch shows it.
AudioBounceOptions startingOptions()
{
    AudioBounceOptions options;
    options.sampleRate = 44100;
    options.bitDepth = AudioBounceBitDepth::sixteen;
    options.format = AudioBounceFormat::wav;
    options.normalizeEnabled = false;
    options.normalizeToDB = -0.1;
    return options;
}

/// The usual rates, and the device's or the chosen one among them where it is another.
QList<TesselSmallMenuOption> sampleRateOptions(double current)
{
    std::vector<double> rates{44100.0, 48000.0, 88200.0, 96000.0};
    // A rate below 1 adds no entry. With 22050 the list becomes 22050, 44100, 48000, 88200, 96000;
    // with 48000 it stays at the four usual rates.
    if (current >= 1 && std::find(rates.begin(), rates.end(), current) == rates.end()) {
        rates.push_back(current);
        std::sort(rates.begin(), rates.end());
    }
    QList<TesselSmallMenuOption> options;
    for (const double rate : rates)
        options.append({QString::number(qint64(rate)), BounceOptionsView::sampleRateTitle(rate)});
    return options;
}

// Gives 0 when there is no host, it is stopped or it has no positive rate, which sends
// startAtTheDeviceRate() on to the device query.
double runningDeviceRate()
{
    const TesselAudioHost *host = PlaybackMenu::installedHost();
    return host && host->isRunning() && host->sampleRate() > 0 ? host->sampleRate() : 0;
}

} // namespace

QString BounceOptionsView::sampleRateTitle(double rate)
{
    if (rate < 1000)
        return QString::number(qint64(rate)) + QStringLiteral(" Hz");
    // The cast drops any fraction of a hertz before dividing, so 22050.7 gives "22.05 kHz"; the
    // 'g' format leaves no trailing zeros.
    return QString::number(double(qint64(rate)) / 1000, 'g', 10) + QStringLiteral(" kHz");
}

BounceOptionsView::BounceOptionsView(TesselDocument &document, QWidget *parent)
    : OptionsSheet(parent, 340, QStringLiteral("Bounce to Disk"),
        QStringLiteral("Renders every AudioFile-assigned strip's events to one file, with as many channels as the "
                       "output setup."))
    , m_document(&document)
    , m_options(startingOptions())
{
    setObjectName(QStringLiteral("BounceOptionsView"));
    setWindowTitle(QStringLiteral("Bounce to Disk"));
    m_sampleRate = new TesselSmallMenu;
    m_sampleRate->setObjectName(QStringLiteral("sampleRateMenu"));
    m_sampleRate->setOnSelect([this](const std::optional<QString> &id) { chooseSampleRate(id); });
    addRow(QStringLiteral("Sample rate"), m_sampleRate);
    m_bitDepth = new TesselSmallMenu;
    m_bitDepth->setObjectName(QStringLiteral("bitDepthMenu"));
    m_bitDepth->setOnSelect([this](const std::optional<QString> &id) { chooseBitDepth(id); });
    addRow(QStringLiteral("Bit depth"), m_bitDepth);
    m_format = new TesselSmallMenu;
    m_format->setObjectName(QStringLiteral("formatMenu"));
    m_format->setOnSelect([this](const std::optional<QString> &id) { chooseFormat(id); });
    tesselTooltip(m_format, QStringLiteral("MP3 isn't available yet \u2014 WAV/AIFF only for now."));
    addRow(QStringLiteral("Format"), m_format);
    m_normalise = new QCheckBox;
    m_normalise->setObjectName(QStringLiteral("normaliseSwitch"));
    // The option is stored before refresh(), so setChecked() there finds the switch already in
    // that state and emits no second toggled.
    connect(m_normalise, &QCheckBox::toggled, this, [this](bool on) {
        m_options.normalizeEnabled = on;
        refresh();
    });
    addRow(QStringLiteral("Normalise"), m_normalise);
    // The C locale writes the starting value with a dot whatever the user's locale. Edits go to
    // the options without refresh(), since no other control shows the level.
    m_targetLevel = numberField(true, QLocale::c().toString(m_options.normalizeToDB),
        [this](double value) { m_options.normalizeToDB = value; });
    m_targetLevel->setObjectName(QStringLiteral("targetLevelField"));
    m_targetLevel->setAccessibleName(QStringLiteral("Target level"));
    m_targetRow = row({m_targetLevel, secondaryLabel(QStringLiteral("dB"))});
    m_targetLabel = addRow(QStringLiteral("Target level"), m_targetRow);
    connect(addButtons(QStringLiteral("Bounce\u2026")), &QPushButton::clicked, this,
        &BounceOptionsView::chooseDestinationAndBounce);
    // refresh() comes last because it needs the controls made above, and it shows the rate if the
    // host has already supplied one.
    startAtTheDeviceRate();
    refresh();
}

void BounceOptionsView::startAtTheDeviceRate()
{
    if (const double rate = runningDeviceRate(); rate > 0) {
        m_options.sampleRate = rate;
        return;
    }
    // Listing the devices can wait on the sound server: the sheet shows at once and takes the
    // rate when it comes, unless a rate was chosen meanwhile.
    auto *watcher = new QFutureWatcher<double>(this);
    // Connected before setFuture() so that a result ready at once isn't missed; with the sheet as
    // context, the handler can't run after the sheet is destroyed.
    connect(watcher, &QFutureWatcher<double>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const double rate = watcher->result();
        // The negated test turns away NaN as well as rates below 1.
        if (m_rateChosen || !(rate >= 1))
            return;
        m_options.sampleRate = rate;
        refresh();
    });
    watcher->setFuture(askDeviceService([] { return TesselAudioDevices::defaultOutputSampleRate(); }));
}

// A missing id or text that isn't a number leaves the rate alone. A valid one also sets
// m_rateChosen, which keeps a late device answer from overwriting it.
void BounceOptionsView::chooseSampleRate(const std::optional<QString> &id)
{
    bool ok = false;
    const double rate = id ? id->toDouble(&ok) : 0;
    if (ok) {
        m_options.sampleRate = rate;
        m_rateChosen = true;
    }
    refresh();
}

void BounceOptionsView::chooseBitDepth(const std::optional<QString> &id)
{
    bool ok = false;
    const int bits = id ? id->toInt(&ok) : 0;
    // An id other than 16, 24 or 32 keeps the present depth.
    if (ok && bits == 16)
        m_options.bitDepth = AudioBounceBitDepth::sixteen;
    else if (ok && bits == 24)
        m_options.bitDepth = AudioBounceBitDepth::twentyFour;
    else if (ok && bits == 32)
        m_options.bitDepth = AudioBounceBitDepth::thirtyTwoFloat;
    refresh();
}

void BounceOptionsView::chooseFormat(const std::optional<QString> &id)
{
    if (id == u"wav")
        m_options.format = AudioBounceFormat::wav;
    else if (id == u"aiff")
        m_options.format = AudioBounceFormat::aiff;
    refresh();
}

void BounceOptionsView::refresh()
{
    const auto action = TesselSmallMenuSize::action;
    m_sampleRate->setInputs(sampleRateOptions(m_options.sampleRate), QString::number(qint64(m_options.sampleRate)),
        QStringLiteral("\u2014"), std::nullopt, action);
    // The selected id is the enumerator's integer value, so it has to equal 16, 24 or 32 to match
    // an entry.
    m_bitDepth->setInputs(
        {{QStringLiteral("16"), QStringLiteral("16-bit")}, {QStringLiteral("24"), QStringLiteral("24-bit")},
            {QStringLiteral("32"), QStringLiteral("32-bit float")}},
        QString::number(int(m_options.bitDepth)), QStringLiteral("\u2014"), std::nullopt, action);
    m_format->setInputs(
        {{QStringLiteral("wav"), QStringLiteral("WAV")}, {QStringLiteral("aiff"), QStringLiteral("AIFF")}},
        audioBounceFormatRawValue(m_options.format), QStringLiteral("\u2014"), std::nullopt, action);
    m_normalise->setChecked(m_options.normalizeEnabled);
    m_targetRow->setVisible(m_options.normalizeEnabled);
    m_targetLabel->setVisible(m_options.normalizeEnabled);
}

void BounceOptionsView::chooseDestinationAndBounce()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels || !m_document)
        return;
    const QString extension = audioBounceFormatRawValue(m_options.format);
    FilePanelService::SaveRequest request;
    request.message = QStringLiteral("Bounce to Disk");
    request.startFolder = FilePanelService::startFolderFor(m_document->currentDocumentURL());
    request.proposedName = QStringLiteral("Bounce.") + extension;
    request.nameFilters = {m_options.format == AudioBounceFormat::wav ? QStringLiteral("WAV audio (*.wav)")
                                                                      : QStringLiteral("AIFF audio (*.aiff *.aif)")};
    request.defaultSuffix = extension;
    panels->beginChoosingSaveDestination(
        request, [self = QPointer<BounceOptionsView>(this)](const std::optional<QString> &chosen) {
            // Cancelling the panel ends here with the sheet still open and its options kept for
            // another try.
            if (!self || !chosen || chosen->isEmpty() || !self->m_document)
                return;
            // Copied out before accept(), so nothing after it reads from the sheet, which may be
            // gone when the bounce reports.
            const QPointer<TesselDocument> document = self->m_document;
            const AudioBounceOptions options = self->m_options;
            self->accept();
            const QString fileName = QFileInfo(*chosen).fileName();
            document->playback().bounceAudioFileEventsInBackground(options, *chosen,
                [document, fileName](const std::optional<AudioBounceError> &error, const AudioBounceReport &report) {
                    // The document may go away during the bounce; the result is then dropped.
                    if (!document)
                        return;
                    if (error)
                        document->notices().setErrorMessage(error->message());
                    else
                        document->notices().setFunctionNotice(report.notice(fileName));
                });
        });
}
