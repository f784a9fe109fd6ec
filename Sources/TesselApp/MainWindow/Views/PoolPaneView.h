#pragma once

#include "TesselApp/MainWindow/PoolPaneDialogs.h"

#include <Layout/NextTurn.h>
#include <Pool/DocumentTreeInputs.h>

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <chrono>

class AuxiliaryPanelView;
class DocumentTreeView;
class PaneResizeHandle;
class PoolCreateButton;
class QMessageBox;
class TesselAudioHost;
class TesselDocument;

/// The pool column of the document window: the pool list, fed from the pool facet with every row
/// action wired to one document operation, the three questions of pool work (delete, preview
/// caches, a video's sound) and the resizable auxiliary panel under the list.
class PoolPaneView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int baseMinimumWidth = 180;

    explicit PoolPaneView(TesselDocument &document, TesselAudioHost *host = nullptr, QWidget *parent = nullptr);
    ~PoolPaneView() override;

    DocumentTreeView &treeView() const { return *m_tree; }
    PoolCreateButton &createButton() const { return *m_create; }
    PaneResizeHandle &resizeHandle() const { return *m_handle; }
    AuxiliaryPanelView &auxiliaryPanel() const { return *m_panel; }

    /// The height the user gave the panel, and the one it shows.
    double auxiliaryPaneHeight() const { return m_panelHeight; }
    double columnHeight() const { return m_columnHeight; }
    /// The objects waiting for the delete question.
    const QSet<QString> &pendingDeletion() const { return m_pendingDeletion; }
    /// The open question of "delete", "previewCache" or "audioExtraction", or null.
    QMessageBox *question(const QString &which) const;

    /// Selects the files, then opens the function's sheet for one or the batch sheet for several.
    static void openAudioFunction(TesselDocument &document, const QString &function, const QStringList &ids);

    /// Reads the pool again and hands the list new inputs (coalesced to one per turn otherwise).
    void refreshNow();
    /// The time building the forest may take in a turn before it goes on in the next, the list
    /// following in a turn of its own (a quarter of a turn; tests set none to have every refresh take
    /// a turn per top-level object and one for the list). Answers the one before.
    static std::chrono::nanoseconds setForestTurnShare(std::chrono::nanoseconds share);
    /// Lets go of the document before it is released.
    void detachDocument();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    /// The turn's refresh: the forest is built a share of a turn at a time, and where that took a
    /// good part of the turn the list takes the next one, so that input that came meanwhile is
    /// answered in between.
    void refreshInTurns();
    DocumentTreeCallbacks makeTreeCallbacks(TesselDocument &document);
    void layOutPanel();
    void presentQuestions();
    /// Closes every open question without answering it.
    void settleQuestions();
    /// Opens, updates or closes one question; `answer` gets the clicked button's text (empty for
    /// any other way of closing).
    void present(const QString &which, bool shown, const PoolPaneDialogs::Question &question,
        std::function<void(const QString &clicked)> answer);

    QPointer<TesselDocument> m_document;
    TesselAudioHost *m_host = nullptr;
    DocumentTreeView *m_tree = nullptr;
    PoolCreateButton *m_create = nullptr;
    PaneResizeHandle *m_handle = nullptr;
    AuxiliaryPanelView *m_panel = nullptr;
    QSet<QString> m_pendingDeletion;
    double m_panelHeight = 220;
    double m_columnHeight = 0;
    double m_auxiliaryMinimumWidth = 0;
    QHash<QString, QPointer<QMessageBox>> m_questions;
    DocumentTreeCallbacks m_treeCallbacks;
    std::pair<qint64, qint64> m_candidateRevisions{-1, -1};
    QStringList m_audioCandidates;
    QStringList m_videoCandidates;
    QList<std::pair<QString, QString>> m_automationCandidates;
    /// Also the list's part after a forest that took turns of its own; each part has its own cost.
    NextTurn m_refresh{this, [this] { refreshInTurns(); }};
    QList<QMetaObject::Connection> m_connections;
};
