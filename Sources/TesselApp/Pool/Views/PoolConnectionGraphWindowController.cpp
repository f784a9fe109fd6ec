/*
 * Opens and finds one connections window per document, through a static map from the document's
 * address to a guarded window pointer. show() reuses the mapped window or builds one around a new
 * PoolConnectionGraphView, centres it, passes it to the frame autosave and the window registry,
 * and then enters it in the map. A closing window takes its own entry out, so the next show()
 * builds another. window() and view() only look up.
 */
#include "TesselApp/Pool/Views/PoolConnectionGraphWindowController.h"

#include "TesselApp/Pool/Views/PoolConnectionGraphView.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"

#include <Windows/WindowFrameAutosave.h>

#include <functional>

#include <QtCore/QEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

/// Forgets the window once it closes, so that the next show makes a fresh one.
class ForgetOnClose : public QObject
{
public:
    ForgetOnClose(QWidget *window, std::function<void()> forget)
        : QObject(window)
        , m_forget(std::move(forget))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // WA_DeleteOnClose deletes the window only some time after the close. Without this step a
        // show() in between would still find the entry and raise a window that is about to go.
        if (event->type() == QEvent::Close && event->isAccepted())
            m_forget();
        // The event is only watched; the window must still get it to close.
        return false;
    }

private:
    std::function<void()> m_forget;
};

} // namespace

QHash<const TesselDocument *, QPointer<QWidget>> &PoolConnectionGraphWindowController::openWindows()
{
    // An entry whose window was deleted holds a null pointer and so counts as no window.
    static QHash<const TesselDocument *, QPointer<QWidget>> windows;
    return windows;
}

QWidget *PoolConnectionGraphWindowController::window(const TesselDocument &document)
{
    return openWindows().value(&document).data();
}

PoolConnectionGraphView *PoolConnectionGraphWindowController::view(const TesselDocument &document)
{
    QWidget *shown = window(document);
    return shown ? shown->findChild<PoolConnectionGraphView *>() : nullptr;
}

QWidget *PoolConnectionGraphWindowController::show(TesselDocument &document)
{
    QWidget *shown = window(document);
    if (!shown) {
        shown = new QWidget(nullptr, Qt::Window);
        shown->setObjectName(QStringLiteral("PoolConnectionGraphWindow"));
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowTitle(QStringLiteral("Connections"));
        shown->setMinimumSize(480, 360);
        shown->resize(900, 640);
        auto *layout = new QVBoxLayout(shown);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PoolConnectionGraphView(document));
        if (const QScreen *screen = shown->screen()) {
            QRect frame(QPoint(0, 0), shown->size());
            // On a free area of 1920 x 1040 from (0, 0), the 900 x 640 frame lands at (510, 200).
            frame.moveCenter(screen->availableGeometry().center());
            shown->move(frame.topLeft());
        }
        windowFrameAutosave(shown, QStringLiteral("PoolConnectionGraphWindow"), QSize(900, 640));
        DocumentWindowRegistry::shared().registerWindow(shown, document);
        const TesselDocument *key = &document;
        // The comparison keeps an old window from removing the entry of a newer one for the same
        // document.
        auto forget = [key, shown] {
            if (openWindows().value(key).data() == shown)
                openWindows().remove(key);
        };
        new ForgetOnClose(shown, forget);
        QObject::connect(shown, &QObject::destroyed, forget);
        openWindows().insert(&document, shown);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}
