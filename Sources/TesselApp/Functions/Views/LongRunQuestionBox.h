#pragma once

#include "TesselApp/Functions/LongRunQuestion.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

/// The long-run question as a window-modal-free message box: shown with open(), answered
/// through the callback, closed when the run ends first.
class LongRunQuestionBox : public LongRunQuestion
{
public:
    ~LongRunQuestionBox() override;
    void ask(const QString &scriptName, double seconds, std::function<void(Decision)> answer) override;
    void close() override;

    QMessageBox *box() const { return m_box; }

private:
    QPointer<QMessageBox> m_box;
};
