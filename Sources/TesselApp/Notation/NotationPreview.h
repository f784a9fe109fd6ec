#pragma once

#include <QtCore/QObject>

#include <functional>

class QWidget;
class TesselDocument;

/// A window's notation preview: whether it is detached into its own window and whether it updates by
/// itself. Until the preview compiler lands, plain flags; its pane is empty and showing it detached
/// does nothing.
class NotationPreview : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDetached READ isDetached WRITE setDetached NOTIFY isDetachedChanged)
    Q_PROPERTY(bool autoUpdateEnabled READ autoUpdateEnabled WRITE setAutoUpdateEnabled NOTIFY autoUpdateEnabledChanged)

public:
    using Factory = std::function<NotationPreview *(TesselDocument &document, QObject *parent)>;
    /// Makes each window's preview; the stand-in unless replaced.
    static Factory &factory();
    static NotationPreview *make(TesselDocument &document, QObject *parent);

    using QObject::QObject;

    bool isDetached() const { return m_detached; }
    void setDetached(bool detached);
    bool autoUpdateEnabled() const { return m_autoUpdate; }
    void setAutoUpdateEnabled(bool enabled);

    /// The attached pane; none for the stand-in, whose place stays empty.
    virtual QWidget *makePane(TesselDocument &document);
    /// Opens the detached preview window.
    virtual void showDetached(TesselDocument &document);

signals:
    void isDetachedChanged();
    void autoUpdateEnabledChanged();

private:
    bool m_detached = false;
    bool m_autoUpdate = true;
};
