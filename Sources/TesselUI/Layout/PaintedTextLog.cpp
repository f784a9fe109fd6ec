/*
 * Hands each non-empty text to the listener held in one static slot, which a Listening fills when
 * constructed and empties when destroyed.
 */
#include "Layout/PaintedTextLog.h"

PaintedTextLog::Listening *&PaintedTextLog::current()
{
    static Listening *listening = nullptr;
    return listening;
}

void PaintedTextLog::note(const QWidget *widget, const QString &text, const QRectF &space, const QFont &font,
    bool elided, std::optional<TesselFontRole> role)
{
    if (Listening *listening = current(); listening != nullptr && !text.isEmpty())
        listening->entries.append(Entry{widget, text, space, font, elided, role});
}

PaintedTextLog::Listening::Listening()
{
    current() = this;
}

PaintedTextLog::Listening::~Listening()
{
    // A listener made later may hold the slot by now; it then stays registered.
    if (current() == this)
        current() = nullptr;
}
