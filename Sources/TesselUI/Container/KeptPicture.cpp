#include "Container/KeptPicture.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <algorithm>

namespace {

qint64 s_keptBytes = 0;
std::optional<qint64> s_budget;

qint64 bytesOf(QSize pixels)
{
    return qint64(std::max(0, pixels.width())) * std::max(0, pixels.height()) * 4;
}

} // namespace

void KeptPicture::setBudgetBytes(std::optional<qint64> bytes)
{
    s_budget = bytes;
}

qint64 KeptPicture::budgetBytes()
{
    if (s_budget)
        return *s_budget;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen != nullptr ? screen->size() : QSize(1920, 1080);
    const double scale = screen != nullptr ? screen->devicePixelRatio() : 1;
    // Never under 64 MB: a window may be larger than a small screen, and a few strips of a few layers
    // should all keep theirs.
    return std::max<qint64>(qint64(64) << 20, 3 * bytesOf(size * scale));
}

qint64 KeptPicture::keptBytes()
{
    return s_keptBytes;
}

QImage &KeptPicture::take(QSize pixels)
{
    release();
    const qint64 bytes = bytesOf(pixels);
    if (bytes == 0 || s_keptBytes + bytes > budgetBytes())
        return m_image;
    m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (!m_image.isNull()) {
        m_bytes = bytes;
        s_keptBytes += bytes;
    }
    return m_image;
}

void KeptPicture::release()
{
    s_keptBytes -= m_bytes;
    m_bytes = 0;
    m_image = QImage();
}

QImage &KeptPicture::scratch(QSize pixels)
{
    static QImage shared;
    if (shared.width() < pixels.width() || shared.height() < pixels.height())
        shared = QImage(pixels.expandedTo(shared.size()), QImage::Format_ARGB32_Premultiplied);
    return shared;
}
