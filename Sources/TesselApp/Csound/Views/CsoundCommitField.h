#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

/// A text field that edits its own copy of a shown text: the copy follows the shown text while the
/// field has no focus, and is applied on Return and when the focus leaves. A trimmed text that may
/// be committed (not empty, unless empty is allowed) and differs goes to `commit`; otherwise the
/// shown text comes back. The instrument names and the look editor's texts use it.
class CsoundCommitField : public QLineEdit
{
    Q_OBJECT

public:
    explicit CsoundCommitField(bool allowsEmpty = false, QWidget *parent = nullptr);

    std::function<void(const QString &text)> commit;
    /// The text the model holds now.
    void setShownText(const QString &text);
    const QString &shownText() const { return m_shown; }
    void apply();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_shown;
    bool m_allowsEmpty;
};
