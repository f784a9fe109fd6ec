#pragma once

#include "Strips/StripPlaybackRow.h"
#include "Strips/StripView.h"
#include "Values/ContainerGeometry.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class TimeRulerView;
class TimeScrollBar;
class TimelineScrollCatcher;

/// The kit gallery's "strips" page: three strips under a ruler and over a scroll bar, on a small
/// model that applies every reported edit and hands the strips fresh inputs, as the timeline does.
/// Every callback is written to `log`.
class StripsGalleryPage : public QWidget
{
public:
    struct StripModel
    {
        StripViewInputs inputs;
        StripPlaybackRowInputs playback;
        std::optional<double> liveHeight;
        StripView *view = nullptr;
        StripPlaybackRow *playerRow = nullptr;
    };

    explicit StripsGalleryPage(QWidget *parent = nullptr);

    QStringList log;
    QList<StripModel> strips;
    double scrollSeconds = 0;
    double pixelsPerSecond = 50;
    double controlsWidth = tesselStripControlsWidth;
    QList<double> needs{0, 0, 0};

    TimeRulerView *ruler() const { return m_ruler; }
    TimeScrollBar *scrollBar() const { return m_scrollBar; }
    QWidget *rulerRow() const { return m_rulerRow; }

    /// Hands every strip, the ruler and the scroll bar their inputs from the model.
    void refresh();

private:
    StripViewCallbacks callbacksFor(int index);
    ContainerGeometry geometry() const;

    QWidget *m_rulerRow = nullptr;
    TimeRulerView *m_ruler = nullptr;
    TimeScrollBar *m_scrollBar = nullptr;
    TimelineScrollCatcher *m_catcher = nullptr;
};
