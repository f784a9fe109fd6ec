#pragma once

// Test-only: a drag with the mouse as the platform delivers it, for widgets that start a QDrag.

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace TesselTest {

/// Presses at `from` in `window`, moves in steps to `to` (window coordinates) and releases there.
/// A started drag runs an event loop of its own until the release, so every step after the press
/// comes from a timer set before the step before it; answers once the release has been sent, or
/// false when that took longer than the wait.
inline bool platformDrag(QWindow *window, QPoint from, QPoint to, int steps = 10, int waitMilliseconds = 10000)
{
    QList<QPoint> path;
    for (int i = 1; i <= steps; ++i)
        path.append(from + (to - from) * i / steps);
    // The target answers the position asynchronously: the pointer rests a moment before the release.
    path.append(to);
    path.append(to);
    const QPointer<QWindow> target(window);
    auto released = std::make_shared<bool>(false);
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    *step = [target, path, released, step](qsizetype i) {
        if (!target) {
            *released = true;
            return;
        }
        if (i < path.size()) {
            QTimer::singleShot(30, [step, i] { (*step)(i + 1); });
            QTest::mouseMove(target, path[i]);
            return;
        }
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, path.last());
        *released = true;
        // The steps hold themselves; the last one lets go.
        QTimer::singleShot(0, [step] { *step = nullptr; });
    };
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTimer::singleShot(30, [step] { (*step)(0); });
    return QTest::qWaitFor([released] { return *released; }, waitMilliseconds);
}

} // namespace TesselTest
