#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QFrame;
class TesselButton;

/// The small "+" with which an empty sequence or automation object is added to the pool: a popup
/// below it offers both; the popup closes before the choice is reported.
class PoolCreateButton : public QWidget
{
    Q_OBJECT

public:
    /// Called with true for an automation object, false for a sequence.
    using OnCreateEmpty = std::function<void(bool automation)>;

    explicit PoolCreateButton(OnCreateEmpty onCreateEmpty = {}, QWidget *parent = nullptr);

    void setOnCreateEmpty(OnCreateEmpty onCreateEmpty) { m_onCreateEmpty = std::move(onCreateEmpty); }
    TesselButton *button() const { return m_button; }
    /// The popup while it is open, else null.
    QFrame *popup() const { return m_popup; }
    bool isShowingPopover() const;

    void showPopover();
    /// Closes the popup, then reports the choice.
    void choose(bool automation);

private:
    OnCreateEmpty m_onCreateEmpty;
    TesselButton *m_button = nullptr;
    QFrame *m_popup = nullptr;
};
