#include "TesselApp/Pool/PoolFileViewer.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/CodeEditorPresenter.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

constexpr double bytesPerMegabyte = 1'048'576.0;

/// Stateless, so a character cut at the end is an error rather than held back for more input;
/// the initial byte order mark stays in the text, so a save writes it back.
std::optional<QString> decodedAsUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(
        QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / bytesPerMegabyte, 'f', 1);
}

QString encodingName(QStringConverter::Encoding encoding)
{
    return encoding == QStringConverter::Latin1 ? QStringLiteral("ISO Latin 1")
                                                : QString::fromLatin1(QStringConverter::nameForEncoding(encoding));
}

/// Closes the descriptor on every way out; errors of closing are of no interest to a reader.
struct DescriptorCloser
{
    int fd;
    ~DescriptorCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TextFileEditing::Viewing TextFileEditing::view(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Viewing::missing();
    // Opening a fifo or a device could block the main thread for good.
    if (!info.isFile())
        return Viewing::unreadable();
    // The path may have been replaced since it was looked at: the descriptor is opened without
    // waiting and checked again before anything is read from it.
    const QByteArray encodedPath = QFile::encodeName(path);
    const DescriptorCloser descriptor{::open(encodedPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (descriptor.fd < 0)
        return Viewing::unreadable();
    struct stat status
    { };
    if (::fstat(descriptor.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Viewing::unreadable();
    const qint64 size = status.st_size;

    QFile file;
    if (!file.open(descriptor.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return Viewing::unreadable();
    const QByteArray bytes = file.read(std::max<qint64>(limit, 0));
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError) {
        if (size != 0)
            return Viewing::unreadable();
        return Viewing::ofText(QString(), QStringConverter::Utf8, true);
    }

    const bool cut = bytes.size() < size;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    std::optional<QString> text = decodedAsUtf8(bytes);
    // Only a cut read may end inside a character; a whole file that fails is not UTF-8.
    for (qsizetype dropped = 1; !text && cut && dropped <= 3 && dropped < bytes.size(); ++dropped)
        text = decodedAsUtf8(QByteArrayView(bytes).first(bytes.size() - dropped));
    if (!text) {
        text = QString::fromLatin1(bytes);
        encoding = QStringConverter::Latin1;
    }
    if (cut) {
        *text += QStringLiteral("\n\n\u2014 The first ") + megabytes(bytes.size()) + QStringLiteral(" MB of ")
            + megabytes(size) + QStringLiteral(" MB are shown. \u2014\n");
    }
    return Viewing::ofText(std::move(*text), encoding, !cut);
}

std::optional<QString> TextFileEditing::write(
    const QString &text, const QString &path, QStringConverter::Encoding encoding)
{
    const QString fileName = QFileInfo(path).fileName();
    const auto failure = [&](const QString &description) {
        return QStringLiteral("Could not save ") + fileName + QStringLiteral(": ") + description;
    };
    // Without the check the encoder would put "?" where a character does not fit.
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.isValid() || encoder.hasError()) {
        return failure(QStringLiteral("The text holds characters that %1 cannot store.").arg(encodingName(encoding)));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}

const QSet<QString> &PoolFileViewer::fileTypes()
{
    return DocumentPool::plainFileTypes();
}

void PoolFileViewer::open(const QString &path, const QString &name, const QString &type, TesselDocument &document)
{
    TextFileEditing::Viewing viewing = TextFileEditing::view(path, readLimit);
    switch (viewing.kind) {
    case TextFileEditing::Viewing::Kind::Missing:
        document.notices().setErrorMessage(u'"' + name + QStringLiteral("\" can't be found at \"") + path
            + QStringLiteral("\". Locate\u2026 in its context menu finds it again."));
        return;
    case TextFileEditing::Viewing::Kind::Unreadable:
        document.notices().setErrorMessage(u'"' + name + QStringLiteral("\" can't be read as text."));
        return;
    case TextFileEditing::Viewing::Kind::Text:
        break;
    }
    CodeEditorPresenter *presenter = CodeEditorPresenter::installed();
    if (presenter == nullptr)
        return;
    const bool editable = viewing.complete && type == QStringLiteral("TextFile");
    // What the file holds as far as this window knows: the text shown, then each text saved, so a
    // commit that goes back to an earlier text after a save is written too.
    const auto onDisk = std::make_shared<QString>(viewing.text);
    const QPointer<TesselDocument> owner(&document);
    const QStringConverter::Encoding encoding = viewing.encoding;
    presenter->show(name, viewing.text, !editable, std::nullopt, std::nullopt,
        [owner, editable, onDisk, path, encoding](const QString &committed) {
            if (!editable || committed == *onDisk)
                return;
            if (const std::optional<QString> message = TextFileEditing::write(committed, path, encoding)) {
                if (owner)
                    owner->notices().setErrorMessage(*message);
                return;
            }
            *onDisk = committed;
        });
}
