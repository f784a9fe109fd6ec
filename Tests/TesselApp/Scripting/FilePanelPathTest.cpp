// Every file panel goes through the panel service, so that the scripting guard can answer it: only
// the desktop service itself may make a QFileDialog.
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

TEST(FilePanelPath, OnlyTheDesktopPanelServiceMakesFileDialogs)
{
    QStringList users;
    for (const char *tree : {"/Sources", "/TesselEngine"}) {
        QDirIterator it(QStringLiteral(TESSEL_SOURCE_DIR) + QLatin1String(tree), {"*.cpp", "*.h"}, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("QFileDialog"))
                users << file.fileName().mid(int(qstrlen(TESSEL_SOURCE_DIR)) + 1);
        }
    }
    users.sort();
    EXPECT_EQ(users,
        (QStringList{"Sources/TesselApp/Shell/Views/FileDialogPanelService.cpp",
            "Sources/TesselApp/Shell/Views/FileDialogPanelService.h"}));
}
