/*
 * Restores a window's stored frame one turn after it is shown and from then on writes changes back
 * to the installed settings. `windowFrameAutosave` attaches one keeper per window and name. The
 * keeper runs `restoreOrGrow` once, for the first showing; only after that do moves and resizes
 * start the save timer and a hide save at once, so the geometry a window has before its restore
 * never overwrites the stored one.
 */
#include "Windows/WindowFrameAutosave.h"

#include "Windows/TesselKitSettings.h"

#include <QtCore/QEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

void windowFrameAutosave(QWidget *window, const QString &name, std::optional<QSize> firstSize)
{
    // A repeated call for the same name changes nothing; its first size is ignored.
    for (WindowFrameAutosave *existing : window->findChildren<WindowFrameAutosave *>(Qt::FindDirectChildrenOnly))
        if (existing->name() == name)
            return;
    new WindowFrameAutosave(window, name, firstSize);
}

// A frame of 400 x 300 at (100, 200), wanted at 600 x 700 in a 1280 x 800 area at the origin,
// would end at 900; its top moves up to 100, and x stays as it is.
QRect WindowFrameAutosave::grown(const QRect &frame, QSize wanted, std::optional<QRect> available)
{
    const QRect area = available.value_or(frame);
    const int height = std::min(area.height(), std::max(wanted.height(), frame.height()));
    const int width = std::min(area.width(), std::max(wanted.width(), frame.width()));
    // The top stays unless the bottom would leave the area; then the top is kept inside it.
    const int bottomLimit = area.y() + area.height();
    const int top = std::max(area.y(), std::min(frame.y(), bottomLimit - height));
    return QRect(frame.x(), top, width, height);
}

WindowFrameAutosave::WindowFrameAutosave(QWidget *window, QString name, std::optional<QSize> firstSize)
    : QObject(window)
    , m_window(window)
    , m_name(std::move(name))
    , m_firstSize(firstSize)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMilliseconds);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowFrameAutosave::save);
    window->installEventFilter(this);
    if (window->isVisible()) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &WindowFrameAutosave::restoreOrGrow);
    }
}

bool WindowFrameAutosave::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // One turn later, so the window is placed on its screen by then.
        if (!m_scheduled) {
            m_scheduled = true;
            QTimer::singleShot(0, this, &WindowFrameAutosave::restoreOrGrow);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Each event restarts the timer, so a whole drag is saved once, after its last step.
        if (m_restored)
            m_saveTimer.start();
        break;
    case QEvent::Hide:
        if (m_restored) {
            m_saveTimer.stop();
            save();
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowFrameAutosave::restoreOrGrow()
{
    if (const std::optional<QByteArray> stored = TesselKitSettings::installed().data(key(m_name))) {
        m_window->restoreGeometry(*stored);
    } else if (m_firstSize) {
        const QScreen *screen = m_window->screen();
        const std::optional<QRect> area
            = screen != nullptr ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
        m_window->setGeometry(grown(m_window->geometry(), *m_firstSize, area));
        m_window->repaint();
    }
    // Set only after the geometry change, so the move and resize events delivered during it start
    // no timer.
    m_restored = true;
    // From now on the frame is remembered, so a first size is used at most once per name and store.
    save();
}

void WindowFrameAutosave::save()
{
    TesselKitSettings::installed().setData(key(m_name), m_window->saveGeometry());
}
