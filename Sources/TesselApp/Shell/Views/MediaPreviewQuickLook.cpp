/*
 * Builds the widget that previews one file by trying ever less specific readings of it: a rendered
 * PDF page, a decoded image, UTF-8 text, and last a form with plain facts. A reading that fails
 * falls through to the next, so a widget comes back whatever the file holds. The widget has no
 * parent yet; the caller takes it over, as the preview window does by adding it to its layout.
 */
#include "TesselApp/Shell/Views/MediaPreviewQuickLook.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStringDecoder>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include <poppler-qt6.h>

#include <memory>
#include <optional>

namespace {

std::optional<QString> textOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MediaPreviewQuickLook::textLimit);
    // A NUL byte is valid UTF-8, so the decoder would let it through; it is taken here as the mark
    // of binary data.
    if (bytes.contains('\0'))
        return std::nullopt;
    // Stateless makes an incomplete sequence at the end count as an error at once, instead of
    // being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A cut at the limit may split the last character; anything else invalid is not text.
    if (decoder.hasError()
        && (bytes.size() < MediaPreviewQuickLook::textLimit || !text.endsWith(QChar::ReplacementCharacter)))
        return std::nullopt;
    // An empty file ends here with an empty string, not nullopt, and so gets an empty text view.
    return text;
}

QWidget *pictureView(const QImage &image, const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(QPixmap::fromImage(image));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("previewPictureScroll"));
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setWidget(label);
    return scroll;
}

QImage firstPdfPage(const QString &path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    // Rendered at 96 dots per inch: a page of 8.5 by 11 inches becomes 816 by 1056 pixels.
    return page ? page->renderToImage(96, 96) : QImage();
}

} // namespace

QWidget *MediaPreviewQuickLook::make(const QString &path)
{
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (type.inherits(QStringLiteral("application/pdf"))) {
        if (const QImage page = firstPdfPage(path); !page.isNull())
            return pictureView(page, QStringLiteral("previewPdfPage"));
    }
    if (QImageReader reader(path); reader.canRead()) {
        // canRead only recognises the format; damaged data can still fail to decode, and the file
        // then goes on to the text attempt.
        if (const QImage image = reader.read(); !image.isNull())
            return pictureView(image, QStringLiteral("previewImage"));
    }
    if (std::optional<QString> text = textOf(path)) {
        auto *editor = new QPlainTextEdit(*text);
        editor->setObjectName(QStringLiteral("previewText"));
        editor->setReadOnly(true);
        return editor;
    }
    auto *facts = new QWidget;
    facts->setObjectName(QStringLiteral("previewFacts"));
    auto *form = new QFormLayout(facts);
    form->addRow(QStringLiteral("Name:"), new QLabel(info.fileName()));
    form->addRow(QStringLiteral("Size:"), new QLabel(QLocale().formattedDataSize(info.size())));
    form->addRow(QStringLiteral("Type:"), new QLabel(type.name()));
    return facts;
}
