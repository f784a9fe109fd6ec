#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

class TesselUserDefaults;

/// Whether the private components are hidden, and which container types they are.
class PrivateComponents : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *hiddenKey = "TesselHidePrivateComponents";
    static constexpr const char *markerName = "HidePrivate";

    /// Made on first use, hidden when the stored key is true or the marker file lies beside the executable.
    static PrivateComponents &shared();
    /// The launch state: a stored true always hides; otherwise the marker in `folder` does (a stored false
    /// does not beat it).
    static bool hiddenAtLaunch(const TesselUserDefaults &defaults, const QString &folder);
    bool isHidden = false;
    QSet<QString> privateContainerTypeNames{QStringLiteral("KLV")};
    /// A flip announces itself and a change on both view plug-in loaders.
    void setHidden(bool hidden);
    /// Flips the switch and stores the new state under the key.
    void toggle();

signals:
    void hiddenChanged();
};
