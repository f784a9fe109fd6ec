#pragma once

#include <Controls/TesselSymbolButton.h>

#include <QtCore/QPointer>

#include <functional>

/// The small gear of a strip's toolbar: a press opens its popover under it, built afresh by
/// `content`; closing the popover ends `isOpen`.
class StripGearButton : public TesselSymbolButton
{
    Q_OBJECT

public:
    /// `content` makes the popover (a `Qt::Popup` frame) or none.
    StripGearButton(const QString &help, std::function<QWidget *()> content, QWidget *parent = nullptr);

    bool isOpen() const { return m_popover != nullptr; }
    QWidget *popover() const { return m_popover; }
    void open();

private:
    std::function<QWidget *()> m_content;
    QPointer<QWidget> m_popover;
};
