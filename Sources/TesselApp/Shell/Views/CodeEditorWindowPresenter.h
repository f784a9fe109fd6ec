#pragma once

#include "TesselApp/Shell/CodeEditorPresenter.h"

class CodeEditorWindow;

/// The model's code editor calls shown in the kit's one code editor window. A language that names
/// none of the editor's languages counts as none: the window detects it from the key.
class CodeEditorWindowPresenter : public CodeEditorPresenter
{
public:
    CodeEditorWindowPresenter();
    /// A window of the caller's; without one the application's shared window is used.
    explicit CodeEditorWindowPresenter(CodeEditorWindow *window);
    ~CodeEditorWindowPresenter() override;

    void show(const QString &key, const QString &value, bool readOnly, const std::optional<QString> &equationPrefix,
        const std::optional<QString> &language, CommitHandler onCommit) override;

    CodeEditorWindow &window() const;

private:
    CodeEditorWindow *m_window = nullptr;
};
