/*
 * Lets the user set size, frame rate, format, background and audio for a video render, then asks
 * for a destination and starts it. The options start from the preferences and live in one struct
 * that the controls write to as they change. The format menu, colour well and checkbox are redrawn
 * from that struct by refresh, while the number fields get their text only once, at construction.
 * Once a destination is chosen, the sheet closes before the document is told to render.
 */
#include "TesselApp/Video/Views/VideoRenderOptionsView.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <Controls/TesselSmallMenu.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Without preferences the options keep their own defaults, and a stored format that is not
// recognised becomes H.264. Audio starts switched off either way, so it has to be chosen for each
// render.
VideoRenderOptions fromPreferences(TesselPreferences *preferences)
{
    VideoRenderOptions options;
    if (preferences) {
        options.width = int(preferences->defaultVideoRenderWidth());
        options.height = int(preferences->defaultVideoRenderHeight());
        options.frameRate = preferences->defaultVideoRenderFrameRate();
        options.format = VideoRenderFormats::fromRawValue(preferences->defaultVideoRenderFormat())
                             .value_or(VideoRenderFormat::h264);
        const TesselColour background = preferences->defaultVideoBackgroundColour();
        options.backgroundRed = background.red;
        options.backgroundGreen = background.green;
        options.backgroundBlue = background.blue;
    }
    options.includeAudio = false;
    return options;
}

} // namespace

VideoRenderOptionsView::VideoRenderOptionsView(
    TesselDocument &document, TesselPreferences *preferences, QWidget *parent)
    : OptionsSheet(parent, 360, QStringLiteral("Render Video to File"),
        QStringLiteral("Composites every Video-assigned strip's events, letterboxed into one canvas, and encodes "
                       "them to a single file. Reads the original source files at full resolution."))
    , m_document(&document)
    , m_options(fromPreferences(preferences))
{
    setObjectName(QStringLiteral("VideoRenderOptionsView"));
    setWindowTitle(QStringLiteral("Render Video to File"));
    // Typed numbers go straight into the options; a fraction is cut off, so 1920.9 becomes 1920.
    m_width
        = numberField(false, QString::number(m_options.width), [this](double value) { m_options.width = int(value); });
    m_width->setObjectName(QStringLiteral("widthField"));
    m_height = numberField(
        false, QString::number(m_options.height), [this](double value) { m_options.height = int(value); });
    m_height->setObjectName(QStringLiteral("heightField"));
    addRow(QStringLiteral("Size"),
        row({m_width, secondaryLabel(QStringLiteral("\u00d7")), m_height, secondaryLabel(QStringLiteral("px"))}));
    // Formatted in the C locale, so the field starts with a decimal point whatever the system's
    // language.
    m_frameRate = numberField(
        true, QLocale::c().toString(m_options.frameRate), [this](double value) { m_options.frameRate = value; });
    m_frameRate->setObjectName(QStringLiteral("frameRateField"));
    addRow(QStringLiteral("Frame rate"), row({m_frameRate, secondaryLabel(QStringLiteral("fps"))}));
    m_format = new TesselSmallMenu;
    m_format->setObjectName(QStringLiteral("formatMenu"));
    m_format->setOnSelect([this](const std::optional<QString> &id) { chooseFormat(id); });
    addRow(QStringLiteral("Format"), m_format);
    m_well = new QPushButton;
    m_well->setObjectName(QStringLiteral("backgroundWell"));
    m_well->setAccessibleName(QStringLiteral("Background"));
    m_well->setFixedSize(44, 22);
    // Keeps Return in the sheet from pressing the well and opening the colour dialog.
    m_well->setAutoDefault(false);
    connect(m_well, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(backgroundColour(), this, QStringLiteral("Background"));
        // A cancelled colour dialog answers with an invalid colour, which must not replace the
        // current one.
        if (chosen.isValid())
            setBackgroundColour(chosen);
    });
    addRow(QStringLiteral("Background"), m_well);
    m_audio = new QCheckBox(QStringLiteral("Include current audio"));
    m_audio->setObjectName(QStringLiteral("audioSwitch"));
    connect(m_audio, &QCheckBox::toggled, this, [this](bool on) { m_options.includeAudio = on; });
    addRow(QString(), m_audio);
    connect(addButtons(QStringLiteral("Render\u2026")), &QPushButton::clicked, this,
        &VideoRenderOptionsView::chooseDestinationAndRender);
    refresh();
}

// No selection or an unknown id leaves the format alone; the refresh then puts the menu back on
// the format in force.
void VideoRenderOptionsView::chooseFormat(const std::optional<QString> &id)
{
    if (id)
        if (const auto format = VideoRenderFormats::fromRawValue(*id))
            m_options.format = *format;
    refresh();
}

// Only the three colour components are kept. Any alpha is dropped, and backgroundColour always
// answers with an opaque colour. A picked 255, 128, 0 is stored as 1, about 0.502 and 0.
void VideoRenderOptionsView::setBackgroundColour(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    m_options.backgroundRed = rgb.redF();
    m_options.backgroundGreen = rgb.greenF();
    m_options.backgroundBlue = rgb.blueF();
    refresh();
}

QColor VideoRenderOptionsView::backgroundColour() const
{
    return QColor::fromRgbF(
        float(m_options.backgroundRed), float(m_options.backgroundGreen), float(m_options.backgroundBlue), 1.0f);
}

void VideoRenderOptionsView::refresh()
{
    QList<TesselSmallMenuOption> formats;
    for (const VideoRenderFormat format :
        {VideoRenderFormat::h264, VideoRenderFormat::hevc, VideoRenderFormat::proRes422})
        formats.append({VideoRenderFormats::rawValue(format), VideoRenderFormats::label(format)});
    m_format->setInputs(formats, VideoRenderFormats::rawValue(m_options.format), QStringLiteral("\u2014"), std::nullopt,
        TesselSmallMenuSize::action);
    // The colour's name has the form #rrggbb, which a style sheet accepts: the same orange gives
    // #ff8000.
    m_well->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid gray; border-radius: 3px; }")
                              .arg(backgroundColour().name()));
    // This emits toggled only if the state changes, and the handler then stores the value the
    // options already hold, so the refresh cannot loop.
    m_audio->setChecked(m_options.includeAudio);
}

void VideoRenderOptionsView::chooseDestinationAndRender()
{
    FilePanelService *panels = FilePanelService::installed();
    // With no file panel service installed, or with the document gone, the button does nothing and
    // the sheet stays open.
    if (!panels || !m_document)
        return;
    FilePanelService::SaveRequest request;
    request.message = QStringLiteral("Render Video to File");
    request.startFolder = FilePanelService::startFolderFor(m_document->currentDocumentURL());
    // The proposed name and suffix are .mov whichever of the three formats is selected.
    request.proposedName = QStringLiteral("Render.mov");
    request.nameFilters = {QStringLiteral("QuickTime movies (*.mov)")};
    request.defaultSuffix = QStringLiteral("mov");
    panels->beginChoosingSaveDestination(
        request, [self = QPointer<VideoRenderOptionsView>(this)](const std::optional<QString> &chosen) {
            // The answer may come after the sheet or the document has gone, so both are checked
            // again. A missing or empty path counts as a cancelled panel and leaves the sheet open
            // with its settings.
            if (!self || !chosen || chosen->isEmpty() || !self->m_document)
                return;
            // Both are copied out before accept, because closing the sheet may end its life and
            // its members must not be read afterwards. The document is held weakly and tested once
            // more, in case closing the sheet has effects that reach it.
            const QPointer<TesselDocument> document = self->m_document;
            const VideoRenderOptions options = self->m_options;
            self->accept();
            if (document)
                document->video().renderVideoToFile(options, *chosen);
        });
}
