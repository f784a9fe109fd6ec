#include "Container/KeptPicture.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <vector>

namespace {

qint64 s_keptBytes = 0;
std::optional<qint64> s_budget;
/// The pictures that hold an image, oldest first.
std::vector<KeptPicture *> s_kept;

qint64 bytesOf(QSize pixels)
{
    return qint64(std::max(0, pixels.width())) * std::max(0, pixels.height()) * 4;
}

/// Whether nothing of `widget` lies inside its ancestors' areas: hidden, or scrolled away. Cheaper
/// than its visible region, which also walks the siblings above it.
bool outOfSight(const QWidget &widget)
{
    if (!widget.isVisible())
        return true;
    QRect area = widget.rect();
    for (const QWidget *at = &widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        area = area.translated(at->pos()) & at->parentWidget()->rect();
        if (area.isEmpty())
            return true;
    }
    return false;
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
    const qint64 budget = budgetBytes();
    if (bytes == 0 || bytes > budget)
        return m_image;
    // Out-of-sight canvases paint nothing until they come back, and then make their picture anew.
    for (std::size_t i = 0; i < s_kept.size() && s_keptBytes + bytes > budget;) {
        if (outOfSight(s_kept[i]->m_owner))
            s_kept[i]->release(); // leaves the list: the next one is at `i` now
        else
            ++i;
    }
    if (s_keptBytes + bytes > budget)
        return m_image;
    m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (!m_image.isNull()) {
        m_bytes = bytes;
        s_keptBytes += bytes;
        s_kept.push_back(this);
    }
    return m_image;
}

void KeptPicture::release()
{
    if (m_bytes != 0)
        std::erase(s_kept, this);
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
