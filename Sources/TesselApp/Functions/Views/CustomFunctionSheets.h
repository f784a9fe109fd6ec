#pragma once

#include <QtCore/QObject>

class TesselDocument;

/// Follows the document's two custom script sheet targets: the Selection menu's (runs on the
/// event selection) and the Functions menu's (inputs from the pool). A child of `owner`.
class CustomFunctionSheets : public QObject
{
    Q_OBJECT
public:
    CustomFunctionSheets(TesselDocument &document, QObject *owner);
};
