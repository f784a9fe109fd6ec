#pragma once

#include <Layout/NextTurn.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class CsoundDocumentPatch;
class QWidget;

/// How a Csound window follows `CsoundPatchHub`: it switches to the hub's patch when that changes,
/// redraws a turn after any of the patch's given change signals, and has the patch read its side
/// files again when the window shows and when the application becomes active while it shows.
class CsoundHubFollower : public QObject
{
    Q_OBJECT

public:
    using Signal = void (CsoundDocumentPatch::*)();

    /// `followed` runs when the patch changes (before the redraw); `refresh` redraws.
    CsoundHubFollower(QWidget *view, const QList<Signal> &changes, std::function<void()> refresh,
        std::function<void(CsoundDocumentPatch *)> followed = {});

    CsoundDocumentPatch *patch() const { return m_patch.data(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(CsoundDocumentPatch *patch);
    void reloadIfShown();

    QWidget *m_view;
    QList<Signal> m_changes;
    std::function<void()> m_refresh;
    std::function<void(CsoundDocumentPatch *)> m_followed;
    NextTurn m_nextTurn;
    QPointer<CsoundDocumentPatch> m_patch;
    QList<QMetaObject::Connection> m_connections;
};
