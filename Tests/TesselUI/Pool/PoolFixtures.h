/*
 * Builds small TesselNode trees for tests and compares names the way a numeric-aware file list
 * does. Trees grow from the inside out, since finished nodes are passed as children of the next
 * one, and a node's name equals its id until named() replaces it.
 */
#pragma once

// Small pool forests for the list's tests.
#include "Values/TesselNode.h"

#include <QtCore/QString>

#include <initializer_list>

namespace PoolFixtures {

inline TesselNode node(const char *id, const char *type = "TesselObject", QList<TesselNode> children = {},
    double start = 0, double duration = 0)
{
    TesselNode made;
    made.id = QString::fromLatin1(id);
    made.name = QString::fromLatin1(id);
    made.type = QString::fromLatin1(type);
    made.children = std::move(children);
    made.start = start;
    made.duration = duration;
    return made;
}

inline TesselNode named(TesselNode made, const char *name)
{
    made.name = QString::fromUtf8(name);
    return made;
}

inline QSet<QString> ids(std::initializer_list<const char *> list)
{
    QSet<QString> set;
    for (const char *id : list)
        set.insert(QString::fromLatin1(id));
    return set;
}

/// The file browser's order for names that differ in a number: digit runs by value.
inline int numericCompare(const QString &a, const QString &b)
{
    // Each text has its own cursor because digit runs of equal value can differ in length, as 007
    // and 7 do. "n2" against "n10" passes the n, reads 2 and 10, and gives -1.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            const qlonglong x = a.mid(i, ei - i).toLongLong();
            const qlonglong y = b.mid(j, ej - j).toLongLong();
            if (x != y)
                return x < y ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString::compare(a.mid(i, 1), b.mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // At least one text is used up here, and the one with characters left sorts later: "n" against
    // "n1" gives 0 - 1 = -1.
    return int(a.size() - i) - int(b.size() - j);
}

/// A forest: seq A (child a1, seq B (b1, b2)), leaf C.
inline QList<TesselNode> nested()
{
    return {node("A", "TesselObject", {node("a1"), node("B", "TesselObject", {node("b1"), node("b2")})}), node("C")};
}

} // namespace PoolFixtures
