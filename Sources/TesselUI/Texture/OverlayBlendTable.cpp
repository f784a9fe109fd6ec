/*
 * Has QPainter blend every pair of byte values once into a 256 × 256 table, then lays a grey
 * texture onto an image by lookups alone. Tables are cached per opacity and format, so the
 * painter's work is paid for only when a new pair is asked for. The blend checks everything before
 * its first write, which lets a caller that gets false paint the same area another way.
 */
#include "Texture/OverlayBlendTable.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>

#include <memory>

bool OverlayBlendTable::supports(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

const OverlayBlendTable &OverlayBlendTable::shared(double opacity, QImage::Format format)
{
    static QHash<QPair<double, int>, std::shared_ptr<OverlayBlendTable>> tables;
    // An opacity slider passes through many values: at most eight tables are kept (64 KB each).
    if (tables.size() >= 8 && !tables.contains(qMakePair(opacity, int(format))))
        tables.clear();
    // A new key inserts a null pointer here, filled just below. The clear above also destroys
    // tables handed out earlier, so a returned reference is for immediate use, not for keeping.
    std::shared_ptr<OverlayBlendTable> &table = tables[qMakePair(opacity, int(format))];
    if (!table)
        table.reset(new OverlayBlendTable(opacity, format));
    return *table;
}

OverlayBlendTable::OverlayBlendTable(double opacity, QImage::Format format)
{
    // Column x holds byte x below in every channel, row y the grey byte y laid over it: the engine
    // blends them as the overlay widget does.
    QImage below(256, 256, format);
    for (int y = 0; y < 256; ++y) {
        auto *row = reinterpret_cast<QRgb *>(below.scanLine(y));
        for (int x = 0; x < 256; ++x)
            row[x] = qRgb(x, x, x);
    }
    QImage grey(256, 256, QImage::Format_Grayscale8);
    for (int y = 0; y < 256; ++y)
        std::fill_n(grey.scanLine(y), 256, static_cast<uchar>(y));
    QPainter painter(&below);
    painter.setOpacity(opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.drawImage(QPointF(0, 0), grey);
    painter.end();
    // The picture was grey before and after the blend, so red speaks for all three channels. Byte
    // 200 below and grey 10 land at 10 * 256 + 200 = 2760.
    for (int y = 0; y < 256; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(below.constScanLine(y));
        for (int x = 0; x < 256; ++x)
            m_table[size_t(y * 256 + x)] = static_cast<unsigned char>(qRed(row[x]));
    }
}

bool OverlayBlendTable::blend(QImage &target, const QImage &texture, QPoint origin, const QRegion &region) const
{
    if (!supports(target.format()) || texture.format() != QImage::Format_Grayscale8)
        return false;
    // Clipping to both images keeps every later row and column index inside their data.
    const QRegion area = region & target.rect() & QRect(origin, texture.size());
    const bool checkAlpha = target.format() != QImage::Format_RGB32;
    const auto *read = target.constBits();
    const qsizetype stride = target.bytesPerLine();
    if (checkAlpha)
        for (const QRect &r : area)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(read + y * stride);
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qAlpha(row[x]) != 255)
                        return false;
            }
    // bits() may detach a shared image and move its pixels, so the write pass takes a new pointer.
    uchar *bits = target.bits();
    for (const QRect &r : area)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
            // Shifted so that target columns index it directly: with the origin at x 30, column 35
            // reads texture byte 5.
            const uchar *greys = texture.constScanLine(y - origin.y()) - origin.x();
            for (int x = r.left(); x <= r.right(); ++x) {
                const unsigned char *column = m_table.data() + greys[x] * 256;
                const QRgb p = row[x];
                row[x] = qRgba(column[qRed(p)], column[qGreen(p)], column[qBlue(p)], 255);
            }
        }
    return true;
}
