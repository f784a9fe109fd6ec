#pragma once

// Test-only: input state that one window test leaves behind for the next in the same process.

#include <QtCore/QStringList>
#include <QtGui/QGuiApplication>
#include <QtTest/qtestmouse.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace TesselTest {

/// A button held in QTest's own state, an open popup, a grab or a cursor override sends the input of
/// every later test in the process elsewhere: the test that leaves one fails, and the next starts clean.
class LeftoverInput : public ::testing::EmptyTestEventListener
{
public:
    /// Appended after the result printer, so told of each test's end before it.
    static bool install()
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverInput);
        return true;
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QStringList left;
        if (QTestPrivate::qtestMouseButtons != Qt::NoButton) {
            left << QStringLiteral("mouse buttons %1 pressed").arg(int(QTestPrivate::qtestMouseButtons));
            QTestPrivate::qtestMouseButtons = Qt::NoButton;
        }
        for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) {
            left << QStringLiteral("the popup ") + named(QApplication::activePopupWidget());
            QApplication::activePopupWidget()->close();
        }
        if (QWidget *grabber = QWidget::mouseGrabber()) {
            left << QStringLiteral("the mouse grabbed by ") + named(grabber);
            grabber->releaseMouse();
        }
        if (QWidget *grabber = QWidget::keyboardGrabber()) {
            left << QStringLiteral("the keyboard grabbed by ") + named(grabber);
            grabber->releaseKeyboard();
        }
        for (int i = 0; i < 10 && QGuiApplication::overrideCursor(); ++i) {
            left << QStringLiteral("a cursor override");
            QGuiApplication::restoreOverrideCursor();
        }
        if (!left.isEmpty())
            ADD_FAILURE() << "the test leaves " << left.join(QStringLiteral(", ")).toStdString();
    }

private:
    static QString named(const QWidget *widget)
    {
        return QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
};

} // namespace TesselTest
