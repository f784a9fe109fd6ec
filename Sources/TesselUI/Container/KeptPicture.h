#pragma once

#include <QtCore/QSize>
#include <QtGui/QImage>

#include <optional>

class QWidget;

/// A canvas's picture, kept between paints while every kept picture together stays within one budget
/// (three screens' worth, 64 MB at least): a strip of hundreds of overlaid layers would otherwise hold
/// an image the size of the strip for each. A picture whose canvas lies out of sight (scrolled away
/// with its strip) gives way to one that is wanted on screen; a canvas past the budget paints through
/// `scratch()`, one image shared by all, which gives the same pixels and keeps nothing. Main thread
/// only.
class KeptPicture
{
public:
    explicit KeptPicture(const QWidget &owner)
        : m_owner(owner)
    { }
    KeptPicture(const KeptPicture &) = delete;
    KeptPicture &operator=(const KeptPicture &) = delete;
    ~KeptPicture() { release(); }

    /// A picture of `pixels`, made if the budget has room for it; null (and nothing kept) when not.
    QImage &take(QSize pixels);
    void release();
    QImage &image() { return m_image; }
    bool isNull() const { return m_image.isNull(); }

    /// At least `pixels`, transparent nowhere in particular: the painter fills what it draws over.
    static QImage &scratch(QSize pixels);
    static qint64 keptBytes();
    static qint64 budgetBytes();
    /// Another budget in place of the screens' (none: back to that); taken by pictures made after.
    static void setBudgetBytes(std::optional<qint64> bytes);

private:
    const QWidget &m_owner;
    QImage m_image;
    qint64 m_bytes = 0;
};
