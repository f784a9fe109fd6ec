#pragma once

#include "../Document/DocumentTestSupport.h"

#include "ScriptedFilePanels.h"
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Spectral/DocumentSpectral.h>

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <deque>
#include <map>

namespace ShellTesting {

/// The window layer, scripted: records what it was asked, answers close questions from a queue
/// (or holds the answer for the test), and gives each document an undo manager. Handed the
/// policy, it reports each shown window to it, as the document window does.
class FakePresenter : public DocumentWindowPresenter
{
public:
    struct Alert
    {
        QString text;
        QString informativeText;
        bool onWindow = false;
    };

    void showDocument(DocumentRecord &record) override
    {
        auto &undo = undoManagers[&record];
        undo = std::make_unique<TCUndoManager>();
        record.document().undoManager = undo.get();
        calls.append(QStringLiteral("show:") + record.displayName());
        if (oneDocument != nullptr)
            oneDocument->documentWindowShown(&record);
        if (onShow)
            onShow(record);
    }
    void bringToFront(DocumentRecord &record) override
    {
        calls.append(QStringLiteral("front:") + record.displayName());
    }
    void closeWindow(DocumentRecord &record) override { calls.append(QStringLiteral("close:") + record.displayName()); }
    void askToSaveChanges(
        DocumentRecord &record, const QString &question, std::function<void(CloseAnswer)> answer) override
    {
        calls.append(QStringLiteral("ask:") + record.displayName());
        questions.append(question);
        if (answers.empty()) {
            heldAnswer = std::move(answer);
            return;
        }
        const CloseAnswer next = answers.front();
        answers.pop_front();
        answer(next);
    }
    void presentAlert(DocumentRecord *record, const QString &text, const QString &informativeText,
        std::function<void()> dismissed) override
    {
        alerts.append({text, informativeText, record != nullptr});
        if (holdAlerts)
            heldDismissal = std::move(dismissed);
        else if (dismissed)
            dismissed();
    }

    void offerSaveAs(DocumentRecord &record, const QString &text, const QString &informativeText,
        std::function<void(bool)> answer) override
    {
        calls.append(QStringLiteral("offerSaveAs:") + record.displayName());
        alerts.append({text, informativeText, true});
        answer(saveAsAnswer);
    }
    void offerRecovery(DocumentRecord *, const QString &text, const QString &informativeText,
        std::function<void(RecoveryAnswer)> answer) override
    {
        offers.append(text + QStringLiteral(" | ") + informativeText);
        if (recoveryAnswers.empty()) {
            answer(RecoveryAnswer::later);
            return;
        }
        const RecoveryAnswer next = recoveryAnswers.front();
        recoveryAnswers.pop_front();
        answer(next);
    }

    TCUndoManager *undoFor(DocumentRecord *record)
    {
        const auto found = undoManagers.find(record);
        return found == undoManagers.end() ? nullptr : found->second.get();
    }

    QStringList calls;
    QStringList questions;
    std::deque<CloseAnswer> answers;
    std::function<void(CloseAnswer)> heldAnswer;
    QList<Alert> alerts;
    bool saveAsAnswer = false;
    /// The recovery offers made ("QUESTION | DETAIL"), answered from the queue, else Decide Later.
    QStringList offers;
    std::deque<RecoveryAnswer> recoveryAnswers;
    bool holdAlerts = false;
    std::function<void()> heldDismissal;
    std::map<DocumentRecord *, std::unique_ptr<TCUndoManager>> undoManagers;
    OneDocument *oneDocument = nullptr;
    /// Runs after each window is shown (what else the window does then).
    std::function<void(DocumentRecord &)> onShow;
};

/// Collects the lines of the document-open log while it lives; `onLine` sees each as it comes.
class OpenLogCapture
{
public:
    OpenLogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("de.dravolt.tessel.documentOpen.debug=true"));
        s_current = this;
        m_previous = qInstallMessageHandler(&OpenLogCapture::handle);
    }
    ~OpenLogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    /// The lines that begin "open <path>", in order.
    QStringList linesFor(const QString &path) const
    {
        const QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const QString &line : m_lines) {
            if (line.startsWith(QStringLiteral("open ") + path))
                out.append(line);
        }
        return out;
    }
    QStringList lines() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    std::function<void(const QString &line)> onLine;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        OpenLogCapture *self = s_current;
        if (self == nullptr)
            return;
        if (context.category == nullptr || qstrcmp(context.category, "de.dravolt.tessel.documentOpen") != 0) {
            if (self->m_previous != nullptr)
                self->m_previous(type, context, message);
            return;
        }
        {
            const QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
        }
        if (self->onLine)
            self->onLine(message);
    }

    static inline OpenLogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

/// Counts the emissions of one signal while it lives.
class SignalCount
{
public:
    template <class Sender, class Signal>
    SignalCount(Sender *sender, Signal signal)
        : m_connection(QObject::connect(sender, signal, [this] { ++m_count; }))
    { }
    ~SignalCount() { QObject::disconnect(m_connection); }
    SignalCount(const SignalCount &) = delete;
    SignalCount &operator=(const SignalCount &) = delete;
    int count() const { return m_count; }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

inline bool waitUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return TesselTest::waitUntil(condition, milliseconds);
}

/// Starts a save through `start` and waits for its callback: its answer, none when it never came.
inline std::optional<bool> whenSaved(const std::function<void(DocumentController::Done)> &start)
{
    auto answer = std::make_shared<std::optional<bool>>();
    start([answer](bool ok) { *answer = ok; });
    waitUntil([&] { return answer->has_value(); });
    return *answer;
}

/// The bytes of a document with `objects` top-level objects.
inline QByteArray documentBytes(int objects)
{
    TesselDocument document;
    for (int i = 0; i < objects; ++i)
        document.model().objects().push_back(DocumentTesting::makeObject(
            QStringLiteral("00000000-0000-0000-0000-%1").arg(i + 1, 12, 10, QLatin1Char('0')),
            QStringLiteral("tessel%1").arg(i + 1)));
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

/// The seconds of a log line's "after N.NNNs", or -1.
inline double secondsIn(const QString &line)
{
    static const QRegularExpression after(QStringLiteral("after (\\d+\\.\\d{3})s"));
    const QRegularExpressionMatch match = after.match(line);
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

/// A controller, the policy and scripted windows and panels, with a settings store of its own.
class ShellTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        FilePanelService::install(&panels);
        controller = std::make_unique<DocumentController>(presenter);
        DocumentSpectral::followSaveAs(*controller);
        one = std::make_unique<OneDocument>(*controller);
    }
    void TearDown() override
    {
        one.reset();
        controller.reset();
        FilePanelService::install(nullptr);
        DocumentTest::TearDown();
    }

    QString writeDocument(const QString &name, int objects = 1) { return m_folder.write(name, documentBytes(objects)); }
    /// Opens through the controller directly (as the platform would for a file handed over).
    DocumentRecord *openDirectly(const QString &path)
    {
        DocumentRecord *opened = nullptr;
        controller->openDocumentWithContentsOfPath(
            path, true, [&](DocumentRecord *record, const DocumentOpenFailure *) { opened = record; });
        return opened;
    }
    void markEdited(DocumentRecord *record) { presenter.undoFor(record)->updateChangeCount(TCUndoManager::ChangeDone); }
    QStringList displayNames() const
    {
        QStringList names;
        for (DocumentRecord *record : controller->documents())
            names.append(record->displayName());
        return names;
    }

    FakePresenter presenter;
    ScriptedPanels panels;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<OneDocument> one;
};

} // namespace ShellTesting
