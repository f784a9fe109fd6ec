#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

/// Windows that handle their own keys (the spectral editor): the timeline's space and Return
/// monitor passes their keys on. A window that goes away drops out by itself.
namespace TesselSelfHandlingWindows {

void add(QWidget *window);
void remove(QWidget *window);
bool contains(const QWidget *window);
QList<QPointer<QWidget>> &registered();

} // namespace TesselSelfHandlingWindows
