#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <optional>
#include <vector>

class QWidget;

/// The application's windows that other parts open by identifier ("csoundPatchEditor", ...).
/// Each identifier keeps one window, raised when asked again, except the function graph editor,
/// of which every request makes another. The content comes from `ApplicationHooks`; an
/// identifier without content opens nothing. Main thread.
class SecondaryWindows
{
public:
    struct Kind
    {
        QString identifier;
        QString title;
        QSize defaultSize;
        QString autosaveName;
        std::optional<QSize> firstSize;
        /// Kept with the document windows (transient for the active one).
        bool associated = false;
        bool overFullScreen = false;
        /// Every request makes a new window.
        bool group = false;
    };

    /// Offset of each further window of a group from the one before.
    static constexpr int cascade = 22;

    static const std::vector<Kind> &kinds();
    static const Kind *kind(const QString &identifier);

    /// The window shown for the identifier, or none (unknown identifier or no content).
    static QWidget *open(const QString &identifier);
    /// The live windows of the identifier, oldest first.
    static QList<QWidget *> windows(const QString &identifier);
    /// Closes the windows that go with the open document (the Csound editors).
    static void closeDocumentScenes();
    /// Closes every window opened here (the end of the run, and tests).
    static void closeAll();

private:
    static QList<QPointer<QWidget>> &made();
};
