#pragma once

#include "TesselPlayback/CsoundExport.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;
class TesselDocument;

/// What the Csound export panel answers: where, in which form, and whether include lines stay.
struct CsoundExportChoice
{
    QString path;
    CsoundExport::Format format = CsoundExport::Format::score;
    bool keepIncludes = false;
};

/// What the application shell asks of the parts that come with their own windows and services:
/// the editor windows' contents, the settings content, the about panel, the update and
/// installation checks and the help links. An empty hook does nothing; the owners fill theirs
/// before the first window opens. Main thread.
struct ApplicationHooks
{
    /// The content of a new secondary window, by its identifier; called once per window made.
    std::function<QWidget *(const QString &identifier)> windowContents;
    /// The preferences window's content; called on its first show only.
    std::function<QWidget *()> settingsContent;
    std::function<void()> about;
    std::function<void()> launchUpdateCheck;
    std::function<void()> checkForUpdatesNow;
    std::function<void()> installationCheckIfNeeded;
    std::function<void()> installationCheckNow;
    std::function<void()> sendFeedback;
    std::function<void()> videoTutorials;
    /// The bundled user manual, or an empty path when this build has none.
    std::function<QString()> manualPDFPath;
    /// Follows a document window's function sheet targets (function, selection parameters, saved
    /// graph, batch, custom scripts) with children of `owner`. Empty: the built sheets.
    std::function<void(TesselDocument &document, QObject *owner)> functionSheets;
    /// Opens the spectral editor on an FFT object of the document. Empty: the document's spectral entry.
    std::function<void(TesselDocument &document, const QString &objectID)> editFFT;
    /// The Csound export panel over `window`, opening in `startFolder`; none when cancelled. Empty: a
    /// save panel whose chosen extension picks the form.
    std::function<std::optional<CsoundExportChoice>(
        const QString &proposedName, QWidget *window, const QString &startFolder)>
        csoundExportPanel;

    static ApplicationHooks &shared();

    /// Runs a hook when it is set.
    static void call(const std::function<void()> &hook)
    {
        if (hook)
            hook();
    }
};
