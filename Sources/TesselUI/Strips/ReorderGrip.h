#pragma once

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QDrag;
class QDropEvent;

/// The three-line grip that starts a reorder drag: an open hand over it, a closed one while the drag
/// runs. The drag carries the id as text; it starts once the pointer has moved the platform's drag
/// distance. An inert grip (tertiary, no tool tip, no cursor) never drags.
class ReorderGrip : public QWidget
{
    Q_OBJECT

public:
    /// Called when a drag begins; answers the text the drag carries, or none to refuse it.
    using BeginDrag = std::function<std::optional<QString>()>;
    /// Called once the drag has ended, however it ended.
    using EndDrag = std::function<void()>;

    explicit ReorderGrip(QWidget *parent = nullptr);

    /// Takes a drag event as a move when `acceptable`, else leaves it to the widgets below; answers `acceptable`.
    static bool takeMove(QDropEvent *event, bool acceptable);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setHandlers(BeginDrag begin, EndDrag end)
    {
        m_begin = std::move(begin);
        m_end = std::move(end);
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_active = true;
    std::optional<QPoint> m_pressAt;
    BeginDrag m_begin;
    EndDrag m_end;
};
