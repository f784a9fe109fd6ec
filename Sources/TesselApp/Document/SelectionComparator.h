#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

/// The comparison of the "Select by Parameter" sheet; its text is the operator.
enum class SelectionComparator { equal, notEqual, greater, greaterOrEqual, less, lessOrEqual };

QString rawString(SelectionComparator comparator);
std::optional<SelectionComparator> selectionComparatorFromRawString(QStringView text);
