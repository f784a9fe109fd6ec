#pragma once

namespace InspectorRow {

/// The lock badge of one inspector row: no lock, a lock of the object itself, or one it inherits
/// from a sequence above.
enum LockState { none, own, inherited };

} // namespace InspectorRow
