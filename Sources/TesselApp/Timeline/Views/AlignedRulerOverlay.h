#pragma once

#include <Timeline/TimeRulerView.h>

#include <QtCore/QPointer>

#include <optional>

class TesselDocument;

/// A 15-point time ruler over a strip whose 0 lies at the absolute start of the object its active
/// layer shows, tinted in the local ruler colour. Clicks and drags go through to the canvas below.
class AlignedRulerOverlay : public TimeRulerView
{
    Q_OBJECT

public:
    static constexpr double rulerHeight = 15;

    AlignedRulerOverlay(TesselDocument &document, QWidget *parent = nullptr);

    /// The shown object and the strip's geometry; the ruler shifts it to the object's start.
    void setInputs(const std::optional<QString> &objectID, const ContainerGeometry &geometry);

private:
    QPointer<TesselDocument> m_document;
};
