#pragma once

#include <QtCore/QString>

#include <optional>

class TesselDocument;

/// How many strips and layers one document window can show. Each strip and each visible layer has
/// views of its own, and the toolkit's repaint of overlapping layers grows with the square of their
/// number: past these counts the window took minutes to come up, its main thread blocked throughout.
/// A document beyond them is refused when it is opened for a window, with its counts; the model
/// itself reads any size.
struct DocumentWindowCapacity
{
    static constexpr qsizetype strips = 500;
    static constexpr qsizetype layers = 1000;

    /// Why the window cannot show `document`, read from the file `fileName`; none when it can.
    static std::optional<QString> refusal(const TesselDocument &document, const QString &fileName);
};
