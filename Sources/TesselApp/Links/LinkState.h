#pragma once

#include "TesselApp/Links/ParameterLink.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <optional>

/// What one key of one object links to and holds, as a link edit's undo puts it back.
struct LinkState
{
    QString objectID;
    QString key;
    /// The record under the key followed by "Link", read as a link.
    std::optional<ParameterLink> parameterLink;
    /// The raw value under the key followed by "AutomationLink".
    std::optional<TCValue> automationLink;
    /// The raw value under the key itself.
    std::optional<TCValue> value;
};
