/*
 * Builds the fixed toolbar at the top of a document window. Its buttons mostly show the View
 * menu's own actions, so button and menu item share their state and shortcut. Items added through
 * addItem get a symbol that is drawn here and shared by symbol and colour, while the panes' items
 * are added as they come. The order of the calls in install is the order on the bar, with a spacer
 * pushing the inspector and notation buttons to the far end.
 */
#include "TesselApp/MainWindow/Views/MainWindowToolbar.h"

#include "TesselApp/MainWindow/Views/ContentView.h"
#include "TesselApp/MainWindow/Views/ContentViewEffects.h"
#include "TesselApp/MainWindow/Views/ViewMenuCommands.h"

#include <Controls/TesselSymbol.h>
#include <Controls/TesselTooltips.h>

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolBar>

namespace {

/// The toolbar's symbols, drawn in the window's text colour.
enum class Symbol { leadingSidebar, trailingSidebar, plus, waveformPlus, note };

QIcon drawnIcon(Symbol symbol, const QColor &colour)
{
    QPixmap pixmap(QSize(36, 36));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 36-pixel bitmap is drawn at double scale, so the coordinates below run from 0 to 18 with
    // the centre at 9.
    painter.scale(2, 2);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (symbol) {
    case Symbol::leadingSidebar:
    case Symbol::trailingSidebar: {
        painter.drawRoundedRect(QRectF(2, 3.5, 14, 11), 2, 2);
        // Both lines stand 4.5 units in from their side of the frame, which spans 2 to 16.
        const double x = symbol == Symbol::leadingSidebar ? 6.5 : 11.5;
        painter.drawLine(QPointF(x, 3.5), QPointF(x, 14.5));
        break;
    }
    case Symbol::plus:
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(9, 3), QPointF(9, 15));
        painter.drawLine(QPointF(3, 9), QPointF(15, 9));
        break;
    case Symbol::waveformPlus:
        // Five bars 2.2 units apart, centred on y = 9: the tallest, 10 high, runs from 4 to 14.
        // The last one stands at x = 11.3 and ends at y = 11, just above the cross stroke of the
        // small plus at 12.
        for (int i = 0; i < 5; ++i) {
            const double heights[] = {3, 7, 10, 6, 4};
            const double x = 2.5 + i * 2.2;
            painter.drawLine(QPointF(x, 9 - heights[i] / 2), QPointF(x, 9 + heights[i] / 2));
        }
        painter.drawLine(QPointF(14, 9), QPointF(14, 15));
        painter.drawLine(QPointF(11, 12), QPointF(17, 12));
        break;
    case Symbol::note: {
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(4, 11, 5, 4));
        // The stem starts at the right edge of the filled head, at half its height, and the flag
        // leaves from its top.
        painter.drawLine(QPointF(9, 13), QPointF(9, 3));
        painter.drawLine(QPointF(9, 3), QPointF(14, 5));
        break;
    }
    }
    return QIcon(pixmap);
}

// The colour is part of the key, so a different text colour gets its own icon: an opaque black
// plus is "toolbar/2/ff000000". The drawing function captures by reference and may run only during
// this call.
QIcon symbolIcon(Symbol symbol, const QColor &colour)
{
    return TesselSymbol::sharedIcon(QStringLiteral("toolbar/%1/%2").arg(int(symbol)).arg(colour.rgba(), 0, 16),
        [&] { return drawnIcon(symbol, colour); });
}

// The icon is set on the action itself, so it also belongs to the action wherever else it is
// shown. The button exists only once the action is on the bar, so it is named after addAction, for
// example "addAudioReadyToolbarActionButton".
void addItem(QToolBar &bar, QAction *action, Symbol symbol, const QString &tip, const QString &accessibleName = {})
{
    action->setIcon(symbolIcon(symbol, bar.palette().color(QPalette::WindowText)));
    bar.addAction(action);
    QWidget *button = bar.widgetForAction(action);
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    if (!accessibleName.isEmpty())
        button->setAccessibleName(accessibleName);
    tesselTooltip(button, tip);
}

} // namespace

// Meant for an action with a shortcut, as the parentheses are added regardless: "Show" with Ctrl+N
// becomes "Show (Ctrl+N)", in the platform's own notation.
QString MainWindowToolbar::toolTip(const QString &text, const QAction &action)
{
    return text + QStringLiteral(" (") + action.shortcut().toString(QKeySequence::NativeText) + u')';
}

QToolBar *MainWindowToolbar::install(QMainWindow &window, ContentView &content, ViewMenuCommands &view)
{
    auto *bar = new QToolBar(QStringLiteral("Toolbar"), &window);
    bar->setObjectName(QStringLiteral("documentToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // Hiding this action keeps the toolbar out of the main window's popup menu, so that it can't
    // be switched off there.
    bar->toggleViewAction()->setVisible(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    window.addToolBar(Qt::TopToolBarArea, bar);

    addItem(*bar, view.togglePoolAction(), Symbol::leadingSidebar,
        toolTip(QStringLiteral("Show or hide the Pool column"), *view.togglePoolAction()),
        QStringLiteral("Pool column"));
    addItem(*bar, view.addStripAction(), Symbol::plus, QStringLiteral("Add a strip"));
    auto *audio = new QAction(QStringLiteral("Add Audio File, Ready to Play"), bar);
    audio->setObjectName(QStringLiteral("addAudioReadyToolbarAction"));
    // With `content` as the context object the connection ends when it is destroyed, so the
    // captured reference is not used after that.
    QObject::connect(audio, &QAction::triggered, &content, [&content] { content.effects().showAudioImporter(); });
    addItem(*bar, audio, Symbol::waveformPlus,
        QStringLiteral("Add an audio file, ready to play \u2014 pool entry, sequence, strip and player in one go"));
    for (QAction *item : content.paneNavigationItems()) {
        bar->addAction(item);
        // An item that shows only its symbol is named for assistive tools by what its tip says.
        if (QWidget *button = bar->widgetForAction(item); button && item->text().isEmpty())
            button->setAccessibleName(item->toolTip());
    }

    // The expanding spacer takes up the free width, so what is added after it sits at the far end.
    auto *spacer = new QWidget;
    spacer->setObjectName(QStringLiteral("toolbarSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    addItem(*bar, view.toggleInspectorAction(), Symbol::trailingSidebar,
        toolTip(QStringLiteral("Show or hide the Inspector column"), *view.toggleInspectorAction()),
        QStringLiteral("Inspector column"));
    addItem(*bar, view.toggleNotationAction(), Symbol::note,
        toolTip(QStringLiteral("Toggle Notation Preview"), *view.toggleNotationAction()));
    return bar;
}
