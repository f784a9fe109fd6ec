/*
 * Prepares an ordered list of texts once per title, then picks the first that fits at each paint.
 * Width and font are read at that moment, so a resize needs no new list. The size hint measures
 * the whole title, whichever candidate is showing.
 */
#include "Text/WholeLetterText.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

WholeLetterText::WholeLetterText(QString title, std::optional<QString> shortForm, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTitle(std::move(title), std::move(shortForm));
}

QStringList WholeLetterText::candidates(const QString &title, const std::optional<QString> &shortForm)
{
    if (shortForm)
        return {title, *shortForm, QString()};
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    // The finder returns -1 past the end, which stops the loop, as does an empty title. A letter
    // and its combining accent share one boundary, so a cut does not part them.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
        ends.append(end);
    QStringList result;
    result.reserve(ends.size() + 1);
    // Walking the ends backwards puts the longest first: "abc" gives "abc", "ab", "a" and then the
    // empty text.
    for (auto it = ends.crbegin(); it != ends.crend(); ++it)
        result.append(title.left(*it));
    result.append(QString());
    return result;
}

void WholeLetterText::setTitle(QString title, std::optional<QString> shortForm)
{
    m_title = std::move(title);
    // Reads m_title because the parameter has just been moved from.
    m_candidates = candidates(m_title, shortForm);
    setAccessibleName(m_title);
    updateGeometry();
    update();
}

QString WholeLetterText::shownText() const
{
    const QFontMetricsF metrics(font());
    const auto available = double(width());
    // The first fit wins, so the order of the list decides; the empty last entry has no width and
    // fits even at width 0.
    for (const QString &candidate : m_candidates)
        if (metrics.horizontalAdvance(candidate) <= available)
            return candidate;
    return QString();
}

QSize WholeLetterText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_title))), int(std::ceil(metrics.height())));
}

QSize WholeLetterText::minimumSizeHint() const
{
    // A minimum width of zero lets a layout squeeze the label until nothing shows, while its
    // height stays.
    return QSize(0, sizeHint().height());
}

void WholeLetterText::paintEvent(QPaintEvent *)
{
    const QString text = shownText();
    if (text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}
