#pragma once

#include "TesselApp/Shell/DocumentController.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

class DocumentWindow;
class OneDocument;

/// The window layer of the document controller: one DocumentWindow per open document, the save
/// question as a window-modal box, alerts on the document's window (or on their own).
class DocumentWindows : public QObject, public DocumentWindowPresenter
{
    Q_OBJECT

public:
    explicit DocumentWindows(QObject *parent = nullptr);
    /// Deletes every window still there.
    ~DocumentWindows() override;

    /// The policy the windows' commands go through; set before the first window is made.
    void setOneDocument(OneDocument *oneDocument) { m_oneDocument = oneDocument; }

    DocumentWindow *windowFor(const DocumentRecord &record) const;
    /// The windows of open documents, in the order they were made.
    QList<DocumentWindow *> windows() const;

    void showDocument(DocumentRecord &record) override;
    void bringToFront(DocumentRecord &record) override;
    void closeWindow(DocumentRecord &record) override;
    void askToSaveChanges(
        DocumentRecord &record, const QString &question, std::function<void(CloseAnswer)> answer) override;
    void presentAlert(DocumentRecord *record, const QString &text, const QString &informativeText,
        std::function<void()> dismissed) override;
    void offerSaveAs(DocumentRecord &record, const QString &text, const QString &informativeText,
        std::function<void(bool)> answer) override;
    void offerRecovery(DocumentRecord *record, const QString &text, const QString &informativeText,
        std::function<void(RecoveryAnswer)> answer) override;

private:
    OneDocument *m_oneDocument = nullptr;
    QHash<const DocumentRecord *, DocumentWindow *> m_windows;
    QList<DocumentWindow *> m_order;
    /// Every window made, closing ones included, so none outlives the layer.
    QList<QPointer<DocumentWindow>> m_made;
};
