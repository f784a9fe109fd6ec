#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QObject>

/// The application's own clipboard of copied events, shared by every document: it holds
/// independent copies, so later edits of the copied events do not change what is pasted, and
/// what was copied in one document can be pasted into the next. Main thread only.
class TesselEventClipboard : public QObject
{
    Q_OBJECT

public:
    static TesselEventClipboard &shared();

    /// Replaces the contents by copies of `objects` (new ids, children copied), in their order.
    void store(const TesselObjectList &objects);
    /// The stored copies; copy them again before inserting them anywhere.
    const TesselObjectList &objects() const { return m_objects; }
    bool isEmpty() const { return m_objects.empty(); }

signals:
    /// What a paste would insert changed: the menus and canvases that offer Paste follow.
    void changed();

private:
    TesselObjectList m_objects;
};
