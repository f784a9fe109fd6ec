/*
 * Appends the visible popup windows to the application's accessibility children, after those Qt's
 * own application interface counts, so count, lookup and reverse lookup must agree on that order.
 */
#include "Windows/AccessiblePopups.h"

#include <QtGui/QAccessibleObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

QWidgetList openPopups()
{
    QWidgetList popups;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowType() == Qt::Popup && widget->isVisible())
            popups.append(widget);
    return popups;
}

class AccessibleApplication : public QAccessibleApplication
{
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(openPopups().size()); }

    QAccessibleInterface *child(int index) const override
    {
        // With 2 base children and 1 popup, index 2 yields popups.at(0) and index 3 yields null.
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QWidgetList popups = openPopups();
        return index - windows < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - windows))
                                               : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // An object that is no widget casts to null, which the popup list never holds, so the
        // search gives -1 and the base class answers.
        const int popup = child != nullptr ? int(openPopups().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
        return popup >= 0 ? QAccessibleApplication::childCount() + popup : QAccessibleApplication::indexOfChild(child);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Null for other objects lets Qt go on to its remaining factories.
    return object != nullptr && object == QCoreApplication::instance() ? new AccessibleApplication : nullptr;
}

} // namespace

void AccessiblePopups::installForApplication()
{
    QAccessible::installFactory(factory);
}
