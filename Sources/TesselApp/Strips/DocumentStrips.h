#pragma once

#include "TesselApp/Strips/Strip.h"
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <optional>

#include <QtCore/QObject>

class TesselDocument;

/// The timeline strips, the active strip, the event selection and the canvas gesture state.
class DocumentStrips : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Strip> strips READ strips WRITE setStrips NOTIFY stripsChanged)
    Q_PROPERTY(
        std::optional<QString> activeStripID READ activeStripID WRITE setActiveStripID NOTIFY activeStripIDChanged)
    Q_PROPERTY(QSet<QString> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariant textEditRequest READ textEditRequest WRITE setTextEditRequest NOTIFY textEditRequestChanged)
    Q_PROPERTY(QVariant foldPulse READ foldPulse WRITE setFoldPulse NOTIFY foldPulseChanged)

public:
    explicit DocumentStrips(TesselDocument &document);
    ~DocumentStrips() override;

    const QList<Strip> &strips() const { return m_strips; }
    void setStrips(const QList<Strip> &value)
    {
        if (m_strips == value)
            return;
        m_strips = value;
        emit stripsChanged();
    }
    const std::optional<QString> &activeStripID() const { return m_activeStripID; }
    void setActiveStripID(const std::optional<QString> &value)
    {
        if (m_activeStripID == value)
            return;
        m_activeStripID = value;
        emit activeStripIDChanged();
    }
    const QSet<QString> &selection() const { return m_selection; }
    void setSelection(const QSet<QString> &value)
    {
        if (m_selection == value)
            return;
        m_selection = value;
        emit selectionChanged();
    }
    const QVariant &textEditRequest() const { return m_textEditRequest; }
    void setTextEditRequest(const QVariant &value)
    {
        if (m_textEditRequest == value)
            return;
        m_textEditRequest = value;
        emit textEditRequestChanged();
    }
    const QVariant &foldPulse() const { return m_foldPulse; }
    void setFoldPulse(const QVariant &value)
    {
        if (m_foldPulse == value)
            return;
        m_foldPulse = value;
        emit foldPulseChanged();
    }

    /// Whether some strip has a player kind.
    bool hasPlayerStrips() const;
    /// Whether some strip plays with `kind`.
    bool hasStripsOfPlayerKind(const QString &kind) const;

    /// Set while a canvas gesture is in progress.
    std::optional<TCValue> gestureSnapshot;
    QHash<QString, QVariant> gestureAliasWorldNodesCache;
    QHash<QString, QVariant> gestureAliasLeavesCache;
    std::optional<QSet<QString>> gestureAffectedTopLevelObjectIDs;
    QStringList pendingDuplicatedRealTargetIDs;
    std::optional<QStringList> pendingClearedAliasesForGesture;
    bool suppressAliasMirrorSync = false;
    bool glissandoDragGrabsUpper = true;
    QHash<QString, bool> glissandoHeldEdge;
    std::optional<QVariant> objectColourEdit;
    QStringList eventColourTargets;
    QString eventColourKey = QStringLiteral("colour");

signals:
    void stripsChanged();
    void activeStripIDChanged();
    void selectionChanged();
    void textEditRequestChanged();
    void foldPulseChanged();

private:
    TesselDocument &m_document;
    QList<Strip> m_strips{};
    std::optional<QString> m_activeStripID{};
    QSet<QString> m_selection{};
    QVariant m_textEditRequest{};
    QVariant m_foldPulse{};
};
