#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>

/// The shared code editor window as the model sees it: one call shows a text under a title and
/// hands every commit of the edited text back. The window layer installs the implementation;
/// without one nothing is shown.
class CodeEditorPresenter
{
public:
    using CommitHandler = std::function<void(const QString &text)>;

    virtual ~CodeEditorPresenter();

    /// Shows `value` in the editor titled `key`. `equationPrefix` is text shown before the value
    /// and not part of it; without a `language` the editor picks the colouring from the key.
    /// `onCommit` runs on the main thread with the whole text when the user presses Done.
    virtual void show(const QString &key, const QString &value, bool readOnly,
        const std::optional<QString> &equationPrefix, const std::optional<QString> &language, CommitHandler onCommit)
        = 0;

    /// The presenter the application installed, or none.
    static CodeEditorPresenter *installed();
    /// Not owned; install none before the presenter goes away.
    static void install(CodeEditorPresenter *presenter);
};
