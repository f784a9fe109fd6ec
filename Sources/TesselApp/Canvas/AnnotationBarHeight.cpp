/*
 * Picks one height for a whole layer: a type other than "Annotation" ignores its cards, and cards
 * without a font are left out of the measuring.
 */
#include "TesselApp/Canvas/AnnotationBarHeight.h"

#include <Values/TesselEventFont.h>

#include <algorithm>

double annotationBarHeight(const QString &containerType, const ContainerEvents &events)
{
    if (containerType != u"Annotation")
        return 7;
    QList<TesselEventFont> fonts;
    for (const ContainerEvent &event : events)
        if (event.font)
            fonts.append(*event.font);
    return std::max(TesselEventFont::annotationDefaultHeight,
        TesselEventFont::uniformBoxHeight(fonts, 1, TesselEventFont::defaultFont()));
}
