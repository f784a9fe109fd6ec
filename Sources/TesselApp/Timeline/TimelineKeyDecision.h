#pragma once

/// What the application-wide key monitor does with a key press, from the facts about it.
enum class TimelineKeyAction { pass, togglePlayback, tap };

struct TimelineKeyFacts
{
    enum class Key { space, returnKey, other };

    Key key = Key::other;
    bool playing = false;
    /// Shift, Ctrl, Alt or Meta is held.
    bool modifiers = false;
    bool hasWindow = true;
    /// The window is a sheet or has one shown.
    bool sheet = false;
    bool selfHandlingWindow = false;
    bool textFieldElsewhere = false;
    /// The window's focus widget is an editable text widget.
    bool editableTextFocus = false;
};

namespace TimelineKeyDecision {

/// Space toggles unless typed into text or a window handling its own keys (modifiers are not looked
/// at); Return taps only when the seven pass tests all fail, in their order.
inline TimelineKeyAction decide(const TimelineKeyFacts &facts)
{
    using Key = TimelineKeyFacts::Key;
    if (facts.key == Key::space) {
        if (facts.hasWindow && facts.editableTextFocus)
            return TimelineKeyAction::pass;
        if (facts.hasWindow && facts.selfHandlingWindow)
            return TimelineKeyAction::pass;
        return TimelineKeyAction::togglePlayback;
    }
    if (facts.key == Key::returnKey) {
        if (!facts.playing || facts.modifiers || !facts.hasWindow || facts.sheet || facts.selfHandlingWindow
            || facts.textFieldElsewhere || facts.editableTextFocus)
            return TimelineKeyAction::pass;
        return TimelineKeyAction::tap;
    }
    return TimelineKeyAction::pass;
}

} // namespace TimelineKeyDecision
