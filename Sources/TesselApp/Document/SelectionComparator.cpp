/*
 * Maps comparators to their operator texts and back through one table, so both directions agree
 * and a text written by one is read by the other.
 */
#include "TesselApp/Document/SelectionComparator.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<SelectionComparator, const char16_t *>, 6> texts{{
    {SelectionComparator::equal, u"=="},
    {SelectionComparator::notEqual, u"!="},
    {SelectionComparator::greater, u">"},
    {SelectionComparator::greaterOrEqual, u">="},
    {SelectionComparator::less, u"<"},
    {SelectionComparator::lessOrEqual, u"<="},
}};
} // namespace

QString rawString(SelectionComparator comparator)
{
    for (const auto &[c, text] : texts)
        if (c == comparator)
            return QString::fromUtf16(text);
    return {};
}

std::optional<SelectionComparator> selectionComparatorFromRawString(QStringView text)
{
    // The match is exact: "=" or " >" with a space finds no comparator.
    for (const auto &[c, t] : texts)
        if (text == QStringView(t))
            return c;
    return std::nullopt;
}
