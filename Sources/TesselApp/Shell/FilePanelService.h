#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

/// The one entry point for Open and Save panels. The model asks through this interface so that
/// every flow that needs a file from the user runs headless in tests with a scripted answer; the
/// application installs the panel implementation from the window layer.
class FilePanelService
{
public:
    struct OpenRequest
    {
        QString message;
        /// Empty: `defaultStartFolder()`.
        QString startFolder;
        bool allowsMultipleFiles = false;
        bool canChooseDirectories = false;
        /// Files and folders alike, one entry (a folder is returned as picked, not entered).
        bool canChooseFilesAndDirectories = false;
        /// Name filters in the form "Tessel documents (*.tessel)"; empty: every file.
        QStringList nameFilters;
    };

    /// Extra controls under a save panel: a format menu whose choice renames the file's extension,
    /// and one check box.
    struct SaveAccessory
    {
        struct Item
        {
            QString title;
            QString extension;
        };
        QString label;
        QList<Item> items;
        QString checkBoxTitle;
        QString checkBoxToolTip;
        /// Per item: whether the box may be changed while it is chosen (missing entries: yes).
        QList<bool> checkBoxEnabled;
        int initialItem = 0;
        bool initialChecked = false;
        /// The name field after a switch to the item with `extension`.
        std::function<QString(const QString &name, const QString &extension)> rename;
    };

    struct SaveAnswer
    {
        QString path;
        int item = 0;
        bool checked = false;
    };

    struct SaveRequest
    {
        QString message;
        /// Empty: `defaultStartFolder()`.
        QString startFolder;
        /// What the name field shows when the panel opens.
        QString proposedName;
        QStringList nameFilters;
        /// Appended (after a dot) by the panel to a chosen name without extension, before it asks
        /// about replacing a file; empty: none.
        QString defaultSuffix;
        std::optional<SaveAccessory> accessory;
    };

    virtual ~FilePanelService() = default;

    /// The chosen absolute paths, in the order the panel gave them; empty when the user cancelled.
    virtual QStringList chooseFilesToOpen(const OpenRequest &request) = 0;
    /// The chosen absolute destination, or none when the user cancelled.
    virtual std::optional<QString> chooseSaveDestination(const SaveRequest &request) = 0;
    /// A save panel with its accessory's answers. By default the plain panel answers, the item
    /// being the one whose extension the chosen name ends in (else the initial one) and the box
    /// as it started.
    virtual std::optional<SaveAnswer> chooseSaveDestinationWithAccessory(const SaveRequest &request);

    using OpenCompletion = std::function<void(const QStringList &chosen)>;
    using SaveCompletion = std::function<void(const std::optional<QString> &chosen)>;

    /// The Open panel without blocking the caller: `done` runs later, on the main thread, never
    /// inside this call. By default the blocking panel runs on the next turn of the event loop.
    virtual void beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done);
    /// The Save panel without blocking the caller, as `beginChoosingFilesToOpen`.
    virtual void beginChoosingSaveDestination(const SaveRequest &request, SaveCompletion done);

    /// One file, no folders: the first chosen path, or none.
    std::optional<QString> chooseFileToOpen(const QString &message, const QString &startFolder)
    {
        OpenRequest request;
        request.message = message;
        request.startFolder = startFolder;
        const QStringList chosen = chooseFilesToOpen(request);
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.first();
    }

    /// Where a panel for a document's file starts: the document's folder, else the user's music
    /// folder when there is one, else the home folder (never the folder Tessel was started from).
    static QString startFolderFor(const std::optional<QString> &documentPath);
    /// Where a panel whose request names no folder starts: `startFolderFor` the open document
    /// (the newest one shown when a replacement is on its way).
    static QString defaultStartFolder();

    /// The service the application installed, or none (headless runs without one cancel every panel).
    static FilePanelService *installed();
    /// Not owned; pass nullptr to remove.
    static void install(FilePanelService *service);
};
