#pragma once

/// The pointer over the spectrogram: a crosshair whose badge tells how a drag combines with the
/// selection, or a hand for panning.
enum class FFTEditorCursor { Arrow, Crosshair, Add, Subtract, Intersect, Pan, Panning };

/// The four modifier keys by meaning (Command is Ctrl, Option Alt, Control Meta).
struct FFTEditorModifiers
{
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    friend bool operator==(const FFTEditorModifiers &, const FFTEditorModifiers &) = default;
};

/// The canvas's rule; Control wins over everything but a pan under way.
inline FFTEditorCursor fftEditorCursor(const FFTEditorModifiers &m, bool panning)
{
    if (panning)
        return FFTEditorCursor::Panning;
    if (m.option && !m.control)
        return FFTEditorCursor::Pan;
    if (m.control)
        return FFTEditorCursor::Subtract;
    if (m.command && m.shift)
        return FFTEditorCursor::Intersect;
    if (m.command || m.shift)
        return FFTEditorCursor::Add;
    return FFTEditorCursor::Crosshair;
}
