#pragma once

#include "TesselApp/Shell/FilePanelService.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// Answers every Open and Save panel of a scripted run without showing it: with the file a script
/// queued beforehand (`panels.answerNext`), else as a Cancel. Installed in place of the panel
/// service; main thread only.
class ScriptingFilePanelGuard : public FilePanelService
{
public:
    struct State
    {
        std::optional<QString> nextAnswer;
        QStringList nextAlsoAnswers;
        std::optional<QString> lastAnswer;
        /// `lastAnswer` first.
        QStringList lastAnswers;
        int answered = 0;
        int cancelled = 0;
    };

    /// The first call puts the guard in place of the installed panel service; later calls do nothing.
    static void install();
    static bool isInstalled();
    static State &state();
    /// Queues the answer of the next shown panel (replacing one no panel has taken yet).
    static void answerNext(const QString &path, const QStringList &alsoAnswers = {});
    /// One shown panel: OK (true) with the queued answer taken, or Cancel.
    static bool respond();

    QStringList chooseFilesToOpen(const OpenRequest &request) override;
    std::optional<QString> chooseSaveDestination(const SaveRequest &request) override;
    void beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done) override;
    void beginChoosingSaveDestination(const SaveRequest &request, SaveCompletion done) override;

private:
    QStringList chosenFiles() const;
};
