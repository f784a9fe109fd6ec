#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>

#include "Text/TesselFont.h"

#include <optional>

class QWidget;

/// What a painted view reports about the texts it draws, while a layout audit is listening: the text,
/// the space the view gives it (in the view's coordinates) and the font it is measured with. Views
/// call `note` beside each drawText of a label; nothing is kept while nobody listens.
class PaintedTextLog
{
public:
    struct Entry
    {
        const QWidget *widget = nullptr;
        QString text;
        QRectF space;
        QFont font;
        /// The view elides this text itself (it then only has to fit).
        bool elided = false;
        /// The kit role the text is set in, when it is one: it then follows its window's text size.
        std::optional<TesselFontRole> role;
    };

    static void note(const QWidget *widget, const QString &text, const QRectF &space, const QFont &font,
        bool elided = false, std::optional<TesselFontRole> role = std::nullopt);

    /// Listens for the lifetime of the object (main thread only; not nested).
    class Listening
    {
    public:
        Listening();
        ~Listening();
        Listening(const Listening &) = delete;
        Listening &operator=(const Listening &) = delete;
        QList<Entry> entries;
    };

private:
    static Listening *&current();
};
