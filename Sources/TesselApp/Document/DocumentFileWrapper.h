#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

/// What the document controller hands the document reader: the file's contents when it read
/// them, and what it knows of the file.
struct DocumentFileWrapper
{
    std::optional<QByteArray> contents;
    bool isRegularFile = true;
    bool isDirectory = false;
    std::optional<QString> fileName;
};
