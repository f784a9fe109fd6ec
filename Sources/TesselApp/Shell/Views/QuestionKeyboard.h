#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

/// Keeps a window-modal question the window the keyboard types into while it stands. The window
/// manager hands the keyboard back to the window beneath when that window is clicked or pressed on
/// again (a second click on the button that asked), and the blocked window would then swallow every
/// key, the question's Escape and Return among them.
class QuestionKeyboard : public QObject
{
public:
    /// Owned by `question`; call once the question is opened.
    static void keep(QWidget *question);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit QuestionKeyboard(QWidget *question);
    void take();

    QPointer<QWidget> m_question;
};
