/*
 * Keeps a text field in step with a model: setShownText() stores the model's text, and apply()
 * either commits the typed text or puts the stored one back.
 */
#include "TesselApp/Csound/Views/CsoundCommitField.h"

#include "TesselApp/Csound/KLVLookEditing.h"

CsoundCommitField::CsoundCommitField(bool allowsEmpty, QWidget *parent)
    : QLineEdit(parent)
    , m_allowsEmpty(allowsEmpty)
{
    connect(this, &QLineEdit::returnPressed, this, &CsoundCommitField::apply);
}

void CsoundCommitField::setShownText(const QString &text)
{
    m_shown = text;
    if (!hasFocus() && this->text() != text)
        setText(text);
}

void CsoundCommitField::apply()
{
    const std::optional<QString> committed = KLVLookEditing::textToCommit(text(), m_shown, m_allowsEmpty);
    if (committed && commit) {
        // The commit may replace the shown text at once; the field then shows it.
        commit(*committed);
        // m_shown can still hold the old text here, since a window may redraw a turn after the
        // commit, so the field takes the committed text itself.
        if (text() != *committed)
            setText(*committed);
        return;
    }
    setText(m_shown);
}

void CsoundCommitField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    apply();
}
