#pragma once

// Test-only: file panels answered from scripts, for suites that link the application model.

#include <TesselApp/Shell/FilePanelService.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <deque>
#include <optional>

/// File panels answered from queues; an empty queue cancels.
class ScriptedPanels : public FilePanelService
{
public:
    QStringList chooseFilesToOpen(const OpenRequest &request) override
    {
        openRequests.append(request);
        if (openAnswers.empty())
            return {};
        QStringList answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<QString> chooseSaveDestination(const SaveRequest &request) override
    {
        saveRequests.append(request);
        if (saveAnswers.empty())
            return std::nullopt;
        // Taken apart, not copied whole: GCC's -O2 flow analysis misreads a copied optional here.
        const bool answered = saveAnswers.front().has_value();
        const QString path = saveAnswers.front().value_or(QString());
        saveAnswers.pop_front();
        return answered ? std::optional<QString>(path) : std::nullopt;
    }

    std::deque<QStringList> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    QList<OpenRequest> openRequests;
    QList<SaveRequest> saveRequests;
};
