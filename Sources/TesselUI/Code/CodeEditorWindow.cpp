/*
 * Keeps one top-level window and puts a new CodeEditorSheet into it for each value to edit. show()
 * drops the previous sheet with its callbacks, builds the next one and gives its text the focus.
 * Done, Cancel and the close button all end in hide(), so the window and its last sheet remain
 * until the next show().
 */
#include "Code/CodeEditorWindow.h"

#include "Windows/OverFullScreen.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>

// The first call creates a widget, so it must come after the QApplication exists.
CodeEditorWindow &CodeEditorWindow::shared()
{
    // Never deleted: it lives as long as the application.
    static CodeEditorWindow *window = new CodeEditorWindow;
    return *window;
}

CodeEditorWindow::CodeEditorWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(720, 480);
    setMinimumSize(480, 320);
    // There may be no screen at all; the system then chooses the position.
    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(720 / 2, 480 / 2));
    }
    OverFullScreen::apply(this);
}

void CodeEditorWindow::show(const QString &key, const QString &value, bool readOnly,
    const std::optional<QString> &equationPrefix, std::optional<SyntaxLanguage> language,
    std::function<void(const QString &)> onCommit)
{
    setWindowTitle(key);
    if (m_sheet) {
        // The old sheet stays in the layout until it is deleted, and hiding it frees its space at
        // once. deleteLater() waits for the event loop, so a handler of that sheet may still be
        // running here.
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    QPointer<CodeEditorWindow> self(this);
    m_sheet = new CodeEditorSheet({key, value, readOnly, equationPrefix, language}, std::move(onCommit), [self] {
        if (self)
            self->hide();
    });
    // Adding the sheet to the layout makes the window its parent and owner.
    layout()->addWidget(m_sheet);
    // Qualified, because this class's own show() hides the one without arguments.
    QWidget::show();
    raise();
    activateWindow();
    m_sheet->editor()->setFocus();
}

void CodeEditorWindow::closeEvent(QCloseEvent *event)
{
    // The close button is Cancel: nothing is committed and the window stays for the next show.
    event->ignore();
    hide();
}
