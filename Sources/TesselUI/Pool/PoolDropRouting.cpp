/*
 * One backward pass over the candidates settles the drop: a layer row ends it at once, a strip row
 * is only remembered.
 */
#include "Pool/PoolDropRouting.h"

bool PoolDropRouting::contains(const QRectF &rect, QPointF point)
{
    return rect.left() <= point.x() && point.x() < rect.right() && rect.top() < point.y() && point.y() <= rect.bottom();
}

std::optional<StripDropTarget> PoolDropRouting::resolve(QPointF point, const QList<StripDropCandidate> &candidates)
{
    std::optional<StripDropTarget> strip;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        if (!contains(it->rect, point))
            continue;
        if (it->target.isLayer())
            return it->target;
        // Walking backwards, the first strip met is the last in list order and must not be
        // replaced.
        if (!strip)
            strip = it->target;
    }
    return strip;
}
