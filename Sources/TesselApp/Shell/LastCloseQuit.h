#pragma once

#include <QtCore/QObject>

#include <functional>

class OneDocument;

/// How an unscripted run ends: when no document is left the application quits through
/// `ApplicationQuit` (windows that settle ask first). When one of them refuses, the application
/// stays, and it quits the next time its last window closes with no document window left.
class LastCloseQuit : public QObject
{
    Q_OBJECT

public:
    /// `documentWindowsLeft` answers whether a document window is still open.
    LastCloseQuit(OneDocument &oneDocument, std::function<bool()> documentWindowsLeft, QObject *parent = nullptr);

    /// Whether the last quit request was refused.
    bool refused() const { return m_refused; }
    /// The application's last window closed (connected to `lastWindowClosed`, which only comes while
    /// the event loop runs).
    void lastWindowClosed();
    /// What ends the run after a refusal; the application's quit unless a test replaces it.
    std::function<void()> quit;

private:
    std::function<bool()> m_documentWindowsLeft;
    bool m_refused = false;
};
