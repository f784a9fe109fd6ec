#pragma once

#include <QtCore/QString>

/// One layer as its strip's header shows it. Snap steps: time in milliseconds, value in the layer's
/// value unit, whose display name is `snapYUnit`.
struct LayerRow
{
    QString id;
    QString name;
    QString typeName;
    bool hidden = false;
    bool snapXEnabled = false;
    double snapXStep = 0;
    bool snapYEnabled = false;
    double snapYStep = 0;
    QString snapYUnit;

    friend bool operator==(const LayerRow &, const LayerRow &) = default;
};
