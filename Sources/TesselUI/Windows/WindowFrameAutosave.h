#pragma once

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <optional>

class QWidget;

/// Remembers a window's frame across launches under "NSWindow Frame " + name in the installed
/// `TesselKitSettings`; on the very first appearance (nothing remembered) grows the window to the
/// first size, clamped to the screen.
void windowFrameAutosave(QWidget *window, const QString &name, std::optional<QSize> firstSize = std::nullopt);

/// The frame keeper of one window, a child of it.
class WindowFrameAutosave : public QObject
{
    Q_OBJECT

public:
    static constexpr int saveDelayMilliseconds = 250;

    static QString key(const QString &name) { return QStringLiteral("NSWindow Frame ") + name; }

    /// The frame grown toward `wanted` (never below the frame, never beyond the available area, the
    /// top edge kept unless the window would reach below the area), in y-down coordinates; without
    /// an area the frame itself serves as one.
    static QRect grown(const QRect &frame, QSize wanted, std::optional<QRect> available);

    WindowFrameAutosave(QWidget *window, QString name, std::optional<QSize> firstSize);

    QString name() const { return m_name; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreOrGrow();
    void save();

    QWidget *m_window;
    QString m_name;
    std::optional<QSize> m_firstSize;
    bool m_scheduled = false;
    bool m_restored = false;
    QTimer m_saveTimer;
};
