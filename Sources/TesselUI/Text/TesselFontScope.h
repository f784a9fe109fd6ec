#pragma once

#include <QtCore/QObject>

class QWidget;

/// The interface font adjustment of one top-level window, in points. Every widget styled with
/// `applyTesselFont` in that window follows it without being rebuilt.
class TesselFontScope : public QObject
{
    Q_OBJECT

public:
    /// The scope of the widget's window, made on first use.
    static TesselFontScope *install(QWidget *window);
    /// The scope of the widget's window, or null when it has none.
    static TesselFontScope *of(const QWidget *widget);

    int adjustment() const { return m_adjustment; }
    void setAdjustment(int adjustment);

signals:
    void changed(int adjustment);

private:
    explicit TesselFontScope(QWidget *window);
    void restyle();

    int m_adjustment = 0;
};
