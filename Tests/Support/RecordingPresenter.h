#pragma once

// The window layer of a document controller run without windows, for the save driver and the
// reliability tests: each document gets an undo manager, close questions are answered with
// `closeAnswer`, and alerts are kept ("TEXT | DETAIL") and handed to `onAlert`.

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentController.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>

class RecordingPresenter : public DocumentWindowPresenter
{
public:
    void showDocument(DocumentRecord &record) override
    {
        auto &undo = m_undo[&record];
        undo = std::make_unique<TCUndoManager>();
        record.document().undoManager = undo.get();
    }
    void bringToFront(DocumentRecord &) override { }
    void closeWindow(DocumentRecord &) override { }
    void askToSaveChanges(DocumentRecord &, const QString &, std::function<void(CloseAnswer)> answer) override
    {
        answer(closeAnswer);
    }
    void presentAlert(
        DocumentRecord *, const QString &text, const QString &detail, std::function<void()> dismissed) override
    {
        alerts.append(text + QStringLiteral(" | ") + detail);
        if (onAlert)
            onAlert(alerts.back());
        if (dismissed)
            dismissed();
    }

    QStringList alerts;
    std::function<void(const QString &alert)> onAlert;
    CloseAnswer closeAnswer = CloseAnswer::cancel;

private:
    std::map<DocumentRecord *, std::unique_ptr<TCUndoManager>> m_undo;
};
