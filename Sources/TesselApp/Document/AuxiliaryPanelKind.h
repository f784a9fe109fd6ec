#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

/// What an auxiliary panel of the main window shows (under the pool column or the inspector column).
/// Stored by its raw string, which is the case name.
enum class AuxiliaryPanelKind { none, meters, videoPreview, logs };

/// Every case, in declared order.
inline constexpr std::array<AuxiliaryPanelKind, 4> allAuxiliaryPanelKinds{
    AuxiliaryPanelKind::none, AuxiliaryPanelKind::meters, AuxiliaryPanelKind::videoPreview, AuxiliaryPanelKind::logs};

/// "none", "meters", "videoPreview", "logs".
QString rawString(AuxiliaryPanelKind kind);
/// The case whose raw string is exactly `text` (case-sensitive); none for any other text.
std::optional<AuxiliaryPanelKind> auxiliaryPanelKindFromRawString(QStringView text);
