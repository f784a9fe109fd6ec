#pragma once

#include "TesselApp/Shell/HelpTopicPresenter.h"

#include <QtCore/QPointer>

class QWidget;

/// The one small help window floating above the others: each show replaces its content with a
/// manual section or a function's reference page. Closing it only hides it. Main thread.
class FunctionReferenceWindowController final : public HelpTopicPresenter
{
public:
    static FunctionReferenceWindowController &shared();

    /// A manual topic by id; an unknown id opens nothing.
    void show(const QString &topic) override;
    /// The function's reference page, or "Not Documented Yet" naming it.
    void showFunction(const QString &functionName) override;

    QWidget *window();
    /// The page shown now.
    QWidget *content() const { return m_content; }

private:
    FunctionReferenceWindowController() = default;
    void present(const QString &title, QWidget *content);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
};
