/*
 * Forwards static help requests to one process-wide pointer that it does not own, and drops them
 * silently while that pointer is null.
 */
#include "TesselApp/Shell/HelpTopicPresenter.h"

namespace {
HelpTopicPresenter *g_presenter = nullptr;
}

HelpTopicPresenter::~HelpTopicPresenter() = default;

void HelpTopicPresenter::showTopic(const QString &topic)
{
    if (g_presenter != nullptr)
        g_presenter->show(topic);
}

void HelpTopicPresenter::showFunctionReference(const QString &functionName)
{
    if (g_presenter != nullptr)
        g_presenter->showFunction(functionName);
}

HelpTopicPresenter *HelpTopicPresenter::installed()
{
    return g_presenter;
}

void HelpTopicPresenter::install(HelpTopicPresenter *presenter)
{
    // The previous presenter is merely forgotten, not deleted.
    g_presenter = presenter;
}
