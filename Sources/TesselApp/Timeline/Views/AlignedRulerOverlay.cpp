/*
 * Draws a time ruler whose times are shifted by the loaded object's start in the document, tinted
 * with the preferred colour.
 */
#include "TesselApp/Timeline/Views/AlignedRulerOverlay.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"

AlignedRulerOverlay::AlignedRulerOverlay(TesselDocument &document, QWidget *parent)
    : TimeRulerView(parent)
    , m_document(&document)
{
    setObjectName(QStringLiteral("alignedRuler"));
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AlignedRulerOverlay::setInputs(const std::optional<QString> &objectID, const ContainerGeometry &geometry)
{
    // Shifts a copy, so the caller's geometry stays unshifted; without an object or document the
    // shift is 0.
    ContainerGeometry shifted = geometry;
    shifted.timeShift = objectID && m_document ? m_document->canvas().loadedObjectAbsoluteStart(objectID) : 0;
    // Stays empty when there are no preferences.
    std::optional<QColor> tint;
    if (const TesselPreferences *prefs = ApplicationPreferences::instance()) {
        const TesselColour c = prefs->localRulerColour();
        tint = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
    }
    TimeRulerView::setInputs(shifted, rulerHeight, tint);
}
