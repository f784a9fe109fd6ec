#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace ObjectModelTest {

/// Records the object model's notifications while it lives, in posting order.
class NotificationRecorder
{
public:
    struct Entry
    {
        QString name;
        const void *sender = nullptr;
        QString key; ///< change notifications
        TesselObjectPtr child; ///< add notifications
    };

    explicit NotificationRecorder(const void *sender = nullptr)
    {
        TCNotificationCenter &center = TCNotificationCenter::defaultCenter();
        m_changed = center.addObserver(TesselObjectDidChangeValueNotification, sender, [this](const TCNotification &n) {
            m_entries.push_back({n.name(), n.sender(), n.userInfo().value("key").text(), nullptr});
            if (onChange)
                onChange(n);
        });
        m_added = center.addObserver(TesselObjectDidAddSubObjectNotification, sender, [this](const TCNotification &n) {
            m_entries.push_back({n.name(), n.sender(), QString(), n.object<TesselObject>()});
        });
    }

    const std::vector<Entry> &entries() const { return m_entries; }
    /// The keys of the change notifications, in order.
    QStringList changedKeys() const
    {
        QStringList keys;
        for (const Entry &entry : m_entries) {
            if (entry.name == TesselObjectDidChangeValueNotification)
                keys << entry.key;
        }
        return keys;
    }
    std::vector<TesselObjectPtr> addedChildren() const
    {
        std::vector<TesselObjectPtr> children;
        for (const Entry &entry : m_entries) {
            if (entry.name == TesselObjectDidAddSubObjectNotification)
                children.push_back(entry.child);
        }
        return children;
    }
    void clear() { m_entries.clear(); }

    /// Called for every change notification after it is recorded (for observers that write back).
    std::function<void(const TCNotification &)> onChange;

private:
    std::vector<Entry> m_entries;
    TCObserverToken m_changed;
    TCObserverToken m_added;
};

/// Collects the messages of the object model's log category while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const;
};

/// A leaf with start and duration (and optionally a name).
inline TesselObjectPtr makeEvent(double start, double duration, const QString &name = {})
{
    TesselObjectPtr event = TesselObject::make();
    event->setValueForKey(TCValue(start), "start");
    event->setValueForKey(TCValue(duration), "duration");
    if (!name.isEmpty())
        event->setValueForKey(TCValue(name), "name");
    return event;
}

/// A sequence holding the given children, its duration updated.
inline TesselObjectPtr makeSequence(double start, const std::vector<TesselObjectPtr> &children)
{
    TesselObjectPtr sequence = TesselObject::make();
    sequence->setValueForKey(TCValue(start), "start");
    for (const TesselObjectPtr &child : children)
        sequence->addSubObject(child, false);
    sequence->updateDuration();
    return sequence;
}

inline double realValue(const TesselObject &object, const char *key)
{
    return object.valueForKey(key).realValue();
}

} // namespace ObjectModelTest
