#pragma once

#include "Code/CodeEditorSheet.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

/// The one window in which text values are edited: made on first use and kept for the run.
/// Closing only hides it, so it comes back at the size and place the user left it.
class CodeEditorWindow : public QWidget
{
    Q_OBJECT

public:
    static CodeEditorWindow &shared();

    /// Replaces whatever the window shows, without a commit, and brings it to the front.
    void show(const QString &key, const QString &value, bool readOnly, const std::optional<QString> &equationPrefix,
        std::optional<SyntaxLanguage> language, std::function<void(const QString &)> onCommit);

    CodeEditorSheet *sheet() const { return m_sheet.data(); }

    explicit CodeEditorWindow(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<CodeEditorSheet> m_sheet;
};
