#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

/// An object a key may be linked to, with the keys it offers: an automation curve for automation
/// links, the inspected object itself for parameter links.
struct InspectorLinkCandidate
{
    QString id;
    QString name;
    QStringList keys;

    friend bool operator==(const InspectorLinkCandidate &, const InspectorLinkCandidate &) = default;
};
