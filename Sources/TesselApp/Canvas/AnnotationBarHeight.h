#pragma once

#include <Values/ContainerEvent.h>

#include <QtCore/QString>

/// The bar height of a layer's events: 7 points, or for "Annotation" the uniform box height of
/// its events' fonts for one line, at least 20.
double annotationBarHeight(const QString &containerType, const ContainerEvents &events);
