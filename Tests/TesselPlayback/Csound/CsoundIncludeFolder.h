/*
 * Gives a test its own temporary folder, removed together with the fixture object, and a way to
 * fill it.
 */
#pragma once

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

/// A temporary folder to build include trees in.
class CsoundIncludeFolder : public ::testing::Test
{
protected:
    // Creates parent folders as needed and replaces an existing file.
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir folder;
};
