#pragma once

#include <QtCore/QStringList>

#include <functional>

/// Shows the files selected in the desktop's file manager (the freedesktop FileManager1 interface);
/// when none answers, opens the folder of the first file instead. Answers whether a file manager
/// took the request.
bool showInFileManager(const QStringList &paths);

/// Replaces what `showInFileManager` does (tests); an empty function restores the desktop's.
void setShowInFileManagerHandler(std::function<bool(const QStringList &paths)> handler);
