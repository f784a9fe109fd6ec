#pragma once

#include "Text/TesselFont.h"

#include <QtCore/QObject>

class QWidget;

/// Keeps one widget's role font: a child of the widget, applied again by its window's scope and
/// when the widget moves to another window.
class TesselFontApplier : public QObject
{
    Q_OBJECT

public:
    TesselFontApplier(QWidget *widget, TesselFontRole role, std::optional<QFont::Weight> weight);

    void setRole(TesselFontRole role, std::optional<QFont::Weight> weight);
    void apply();
    TesselFontRole role() const { return m_role; }
    std::optional<QFont::Weight> weight() const { return m_weight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    TesselFontRole m_role;
    std::optional<QFont::Weight> m_weight;
};
