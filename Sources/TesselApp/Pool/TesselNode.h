#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The value snapshot of one pool row.
struct TesselNode
{
    QString id;
    QString name;
    QString type; ///< the object kind's class name
    double start = 0;
    double duration = 0;
    QList<TesselNode> children;
    std::optional<QString> audioFile;
    std::optional<QString> videoFile;
    std::optional<QString> filePath;
    bool isLocked = false;
    bool isEffectivelyLocked = false;
    QStringList lockedParameters;
    bool isMuted = false;
    bool isMissingLinkedFile = false;

    friend bool operator==(const TesselNode &, const TesselNode &) = default;
};
