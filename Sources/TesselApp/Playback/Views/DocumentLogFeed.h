#pragma once

#include <Logs/LogWindowView.h>

#include <functional>

class QObject;
class TesselDocument;

/// What a log view of a document shows and does, shared by the log window and the auxiliary
/// panels: the four logs, their clear buttons and the topic links.
namespace DocumentLogFeed {

LogWindowView::Inputs inputs(TesselDocument &document, LogTab selection);
/// The clear and topic actions; `refreshed` runs after a clear. The caller sets the selection and
/// the minimum-width reports.
LogWindowView::Actions actions(TesselDocument &document, std::function<void()> refreshed);
/// Calls `changed` (in `receiver`'s context) whenever one of the logs changes.
void follow(TesselDocument &document, QObject *receiver, std::function<void()> changed);

} // namespace DocumentLogFeed
