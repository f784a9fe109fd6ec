#pragma once

#include <QtCore/QString>

/// The help browser as the rest of the application sees it: one call shows a topic of the
/// manual. Without an installed presenter (or for a topic the manual lacks) nothing happens.
class HelpTopicPresenter
{
public:
    virtual ~HelpTopicPresenter();

    virtual void show(const QString &topic) = 0;

    /// Shows the topic through the installed presenter, if any.
    static void showTopic(const QString &topic);
    static HelpTopicPresenter *installed();
    /// Not owned; install none before the presenter goes away.
    static void install(HelpTopicPresenter *presenter);
};
