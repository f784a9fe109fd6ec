/*
 * Forwards a request for the code editor to a CodeEditorWindow, turning the optional language name
 * into the editor's own language type on the way.
 */
#include "TesselApp/Shell/Views/CodeEditorWindowPresenter.h"

#include <Code/CodeEditorWindow.h>

CodeEditorWindowPresenter::CodeEditorWindowPresenter() = default;

CodeEditorWindowPresenter::CodeEditorWindowPresenter(CodeEditorWindow *window)
    : m_window(window)
{ }

CodeEditorWindowPresenter::~CodeEditorWindowPresenter() = default;

CodeEditorWindow &CodeEditorWindowPresenter::window() const
{
    // Looked up on each call and not stored, so that constructing a presenter does not yet ask for
    // the shared window. The pointer is borrowed: the destructor leaves the window alone.
    return m_window ? *m_window : CodeEditorWindow::shared();
}

void CodeEditorWindowPresenter::show(const QString &key, const QString &value, bool readOnly,
    const std::optional<QString> &equationPrefix, const std::optional<QString> &language, CommitHandler onCommit)
{
    const std::optional<SyntaxLanguage> chosen = language ? SyntaxLanguages::fromRawValue(*language) : std::nullopt;
    window().show(key, value, readOnly, equationPrefix, chosen, std::move(onCommit));
}
