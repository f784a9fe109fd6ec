/*
 * Three application event filters turn key combinations into commands. A key comes by first as a
 * ShortcutOverride, accepted to keep menu shortcuts off it, and then as a KeyPress, acted on when
 * it reaches a QWindow. All three share the modifier masking and the key comparison below.
 * Returning true ends the event's delivery, and returning false lets it travel on.
 */
#include "TesselApp/Shell/Views/KeyCommandFilters.h"

#include "TesselApp/Plugins/PrivateComponents.h"
#include "TesselApp/Shell/Views/EventSounds.h"

#include <Windows/OverFullScreen.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

/// The keypad flag says where the key sits, not what was held.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent &event)
{
    return event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool isKey(const QKeyEvent &event, const QKeySequence &key)
{
    // Compares key and modifiers as one combination: Ctrl and the keypad's period equal Ctrl+.,
    // while Ctrl+Shift+. does not.
    return QKeySequence(QKeyCombination(heldModifiers(event), Qt::Key(event.key()))) == key;
}

bool isKeyEvent(const QEvent *event)
{
    return event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
}

} // namespace

QKeySequence CancelKeyFilter::sequence()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Period);
}

bool CancelKeyFilter::matches(const QKeyEvent &event)
{
    return isKey(event, sequence());
}

bool CancelKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isKeyEvent(event) || !matches(*static_cast<QKeyEvent *>(event)))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A full-screen window keeps the key for itself unless a dialog is up over it.
    const auto passes = [](QWindow *window) {
        return window != nullptr && window->windowStates().testFlag(Qt::WindowFullScreen)
            && QApplication::activeModalWidget() == nullptr;
    };
    if (event->type() == QEvent::ShortcutOverride) {
        // The override may be seen at a widget or at a window, so both are resolved to the
        // top-level QWindow. A widget window without a native handle gives null, which counts as
        // not full screen, and the key is taken.
        QWidget *widget = qobject_cast<QWidget *>(watched);
        QWindow *window = widget != nullptr && widget->window() != nullptr ? widget->window()->windowHandle()
                                                                           : qobject_cast<QWindow *>(watched);
        if (passes(window))
            return false;
        key->accept();
        return true;
    }
    // A press passes through the application filter at the window and again at the widgets inside
    // it. Acting at the window alone keeps one press from running the command twice, and makes the
    // cast below valid.
    if (!watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    if (passes(window))
        return false;
    const bool repeat = key->isAutoRepeat();
    // sendEvent delivers before it returns, so events on the stack are enough. They come back
    // through this same filter, but Escape does not match its key and passes. Each auto-repeat of
    // the held key sends its own press and release pair.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), repeat);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), repeat);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

QKeySequence FullScreenKeyFilter::sequence()
{
    return QKeySequence(Qt::Key_F11);
}

bool FullScreenKeyFilter::matches(const QKeyEvent &event)
{
    return isKey(event, sequence());
}

bool FullScreenKeyFilter::toggle(QWidget *window)
{
    if (window == nullptr || QApplication::activeModalWidget() != nullptr)
        return false;
    const bool fullScreen = window->isFullScreen();
    // These conditions guard entering only, so a window that is already full screen can leave even
    // if it would not qualify to enter.
    if (!fullScreen) {
        const bool primary
            = (window->property(OverFullScreen::propertyName).toInt() & OverFullScreen::fullScreenPrimary) != 0
            || window->objectName() == u"DocumentWindow";
        if (OverFullScreen::applies(window))
            return false;
        // Equal minimum and maximum sizes mean a fixed size: a window held to 400 by 300 is
        // refused unless it counts as primary.
        if (!primary && window->minimumSize() == window->maximumSize())
            return false;
    }
    if (fullScreen)
        window->showNormal();
    else
        window->showFullScreen();
    return true;
}

bool FullScreenKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isKeyEvent(event) || !matches(*static_cast<QKeyEvent *>(event)))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *active = QApplication::activeWindow();
    if (event->type() == QEvent::ShortcutOverride) {
        if (active == nullptr || QApplication::activeModalWidget() != nullptr)
            return false;
        key->accept();
        return true;
    }
    if (!watched->isWindowType())
        return false;
    // A refusal returns false, so the press continues to the window instead of being swallowed.
    return toggle(active);
}

QKeySequence PrivateComponentsKeyFilter::sequence()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_P);
}

bool PrivateComponentsKeyFilter::matches(const QKeyEvent &event)
{
    return isKey(event, sequence());
}

bool PrivateComponentsKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isKeyEvent(event) || !matches(*static_cast<QKeyEvent *>(event)))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed without looking at the active window or at modal dialogs, unlike the other two
        // filters.
        key->accept();
        return true;
    }
    if (!watched->isWindowType())
        return false;
    // Held keys toggle once; the repeats are swallowed too.
    if (!key->isAutoRepeat()) {
        PrivateComponents &components = PrivateComponents::shared();
        components.toggle();
        // The state is read after the toggle, so the sound follows the result and not the state
        // before it.
        EventSounds::play(components.isHidden ? EventSounds::hiding : EventSounds::showing);
    }
    return true;
}
