#pragma once

/// What one media link command does to the start value inside the file ("audioStart",
/// "videoStart"). A plain value, so that undo steps copy it.
struct FileLinkFieldAction
{
    enum class Kind { set, leaveUnchanged, remove };
    Kind kind = Kind::leaveUnchanged;
    /// The value `set` writes.
    double number = 0;

    static FileLinkFieldAction set(double number) { return {Kind::set, number}; }
    static FileLinkFieldAction leaveUnchanged() { return {}; }
    static FileLinkFieldAction remove() { return {Kind::remove, 0}; }
    friend bool operator==(const FileLinkFieldAction &, const FileLinkFieldAction &) = default;
};
