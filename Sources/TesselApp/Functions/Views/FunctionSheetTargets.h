#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <functional>

class DocumentNotices;
class TesselDocument;

/// Follows the document's four function sheet targets (function, selection parameters, saved
/// graph, batch): each request opens its sheet window through `FunctionSheetWindowController` and
/// sets the target back to none, so the same request can be made again. A child of `owner`.
class FunctionSheetTargets : public QObject
{
    Q_OBJECT
public:
    FunctionSheetTargets(TesselDocument &document, QObject *owner);

    using Read = const QVariant &(DocumentNotices::*)() const;
    using Write = void (DocumentNotices::*)(const QVariant &);
    /// On each change of one target to a value: `open` with it, then the target back to none.
    static void follow(QObject &context, TesselDocument &document, void (DocumentNotices::*changed)(), Read read,
        Write write, std::function<void(TesselDocument &, const QVariant &)> open);
};
