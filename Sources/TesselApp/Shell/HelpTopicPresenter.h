#pragma once

#include <QtCore/QString>

/// The help browser as the rest of the application sees it: one call shows a topic of the
/// manual. Without an installed presenter (or for a topic the manual lacks) nothing happens.
class HelpTopicPresenter
{
public:
    virtual ~HelpTopicPresenter();

    virtual void show(const QString &topic) = 0;
    /// Brings the reference entry of a function forward; nothing until the reference is installed.
    virtual void showFunction(const QString &functionName) { (void)functionName; }

    /// Shows the topic through the installed presenter, if any.
    static void showTopic(const QString &topic);
    /// Shows the function's reference entry through the installed presenter, if any.
    static void showFunctionReference(const QString &functionName);
    static HelpTopicPresenter *installed();
    /// Not owned; install none before the presenter goes away.
    static void install(HelpTopicPresenter *presenter);
};
