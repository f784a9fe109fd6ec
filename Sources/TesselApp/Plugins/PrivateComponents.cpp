/*
 * Holds one switch that hides or shows the private components, sets it at launch from the stored
 * key or the marker file, and on a real change tells its own observers first and then those of
 * both view loaders.
 */
#include "TesselApp/Plugins/PrivateComponents.h"

#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/ContainerViewPluginLoader.h"

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

PrivateComponents &PrivateComponents::shared()
{
    static PrivateComponents *components = [] {
        auto *made = new PrivateComponents();
        made->isHidden = hiddenAtLaunch(TesselUserDefaults::standard(), QCoreApplication::applicationDirPath());
        return made;
    }();
    return *components;
}

bool PrivateComponents::hiddenAtLaunch(const TesselUserDefaults &defaults, const QString &folder)
{
    if (defaults.boolValue(QString::fromLatin1(hiddenKey)).value_or(false))
        return true;
    // An empty path would make QDir look in the current directory.
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(markerName)));
}

void PrivateComponents::toggle()
{
    const bool hidden = !isHidden;
    // Stored before the flip is announced, so an observer reading the key finds the new state.
    // setHidden() alone stores nothing.
    TesselUserDefaults::standard().setBool(QString::fromLatin1(hiddenKey), hidden);
    setHidden(hidden);
}

void PrivateComponents::setHidden(bool hidden)
{
    if (isHidden == hidden)
        return;
    // Changed before the signals, since ChildViewPluginLoader::hasKLV() reads it.
    isHidden = hidden;
    emit hiddenChanged();
    ChildViewPluginLoader::shared().announceChange();
    ContainerViewPluginLoader::shared().announceChange();
}
