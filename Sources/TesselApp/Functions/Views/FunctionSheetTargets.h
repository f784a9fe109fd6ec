#pragma once

#include <QtCore/QObject>

class TesselDocument;

/// Follows the document's six sheet targets: each request opens its sheet window through
/// `FunctionSheetWindowController` and sets the target back to none, so the same request can be
/// made again. Lives as a child of `owner` (the document window).
class FunctionSheetTargets : public QObject
{
    Q_OBJECT
public:
    FunctionSheetTargets(TesselDocument &document, QObject *owner);
};
