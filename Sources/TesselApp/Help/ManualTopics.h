#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

/// A manual topic that help buttons ask for: its id (also the floating window's title), the chapter
/// and section label holding it, and the group it belongs to.
struct ManualTopic
{
    QString id;
    QString chapter;
    QString label;
    QString category;
};

/// The topics the application's help buttons open.
namespace ManualTopics {
const QList<ManualTopic> &all();
/// By id, built once.
const QHash<QString, ManualTopic> &byID();
} // namespace ManualTopics
