#pragma once

#include <QtCore/QString>

class QWidget;

/// What the preview window shows of a file that does not play: its text (valid UTF-8 in the first
/// MiB) read-only, an image, a PDF's first page, or else its name, size and type.
namespace MediaPreviewQuickLook {
/// Bytes of a file read to decide whether it is text and to show it.
inline constexpr qint64 textLimit = 1 << 20;

QWidget *make(const QString &path);
} // namespace MediaPreviewQuickLook
