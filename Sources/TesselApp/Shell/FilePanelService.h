#pragma once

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
        /// Empty: the panel's own default folder.
        QString startFolder;
        bool allowsMultipleFiles = false;
        bool canChooseDirectories = false;
        /// Files and folders alike, one entry (a folder is returned as picked, not entered).
        bool canChooseFilesAndDirectories = false;
        /// Name filters in the form "Tessel documents (*.tessel)"; empty: every file.
        QStringList nameFilters;
    };

    struct SaveRequest
    {
        QString message;
        QString startFolder;
        /// What the name field shows when the panel opens.
        QString proposedName;
        QStringList nameFilters;
        /// Appended (after a dot) by the panel to a chosen name without extension, before it asks
        /// about replacing a file; empty: none.
        QString defaultSuffix;
    };

    virtual ~FilePanelService() = default;

    /// The chosen absolute paths, in the order the panel gave them; empty when the user cancelled.
    virtual QStringList chooseFilesToOpen(const OpenRequest &request) = 0;
    /// The chosen absolute destination, or none when the user cancelled.
    virtual std::optional<QString> chooseSaveDestination(const SaveRequest &request) = 0;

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

    /// The service the application installed, or none (headless runs without one cancel every panel).
    static FilePanelService *installed();
    /// Not owned; pass nullptr to remove.
    static void install(FilePanelService *service);
};
