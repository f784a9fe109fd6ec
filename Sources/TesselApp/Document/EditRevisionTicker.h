#pragma once

#include <QtCore/QObject>

/// A counter that views observe to redraw after edits of the object tree.
class EditRevisionTicker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 tick READ tick NOTIFY tickChanged)

public:
    using QObject::QObject;
    qint64 tick() const { return m_tick; }
    void advance()
    {
        ++m_tick;
        emit tickChanged();
    }

signals:
    void tickChanged();

private:
    qint64 m_tick = 0;
};
