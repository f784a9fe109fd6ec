#pragma once

#include "TesselApp/Shell/ColorPanelBridge.h"

#include <utility>

/// A colour panel driven by the test: it records each open and reports colours and the closing
/// when told to. Installs itself for its lifetime.
class FakeColorPanelBridge : public ColorPanelBridge
{
public:
    FakeColorPanelBridge() { ColorPanelBridge::install(this); }
    ~FakeColorPanelBridge() override { ColorPanelBridge::install(nullptr); }

    void open(const std::optional<QColor> &initial, ChangeHandler onChange, CloseHandler onClose) override
    {
        ++openCount;
        lastInitial = initial;
        // As the real panel: a client still served is closed first.
        m_onChange = nullptr;
        if (CloseHandler previous = std::exchange(m_onClose, {}))
            previous();
        m_onChange = std::move(onChange);
        m_onClose = std::move(onClose);
    }

    bool isShown() const { return bool(m_onClose) || bool(m_onChange); }
    /// The user picks a colour.
    void pick(const QColor &colour)
    {
        if (m_onChange)
            m_onChange(colour);
    }
    /// The user closes the panel.
    void close()
    {
        m_onChange = nullptr;
        if (CloseHandler handler = std::exchange(m_onClose, {}))
            handler();
    }
    /// Takes the current client's callbacks away, as a panel that lost them would.
    ChangeHandler takeChangeHandler() { return std::exchange(m_onChange, {}); }
    CloseHandler takeCloseHandler() { return std::exchange(m_onClose, {}); }

    int openCount = 0;
    std::optional<QColor> lastInitial;

private:
    ChangeHandler m_onChange;
    CloseHandler m_onClose;
};
