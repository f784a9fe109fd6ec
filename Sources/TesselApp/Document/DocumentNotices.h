/*
 * Holds what the document currently wants to show the user, as one observable value per notice,
 * alert, offer or sheet. Writers call a setter, which compares, stores and then emits a signal
 * without arguments; listeners read the new value back through the getter. A request stays up
 * until someone writes none, an invalid variant or false over it. No lock guards the fields, so
 * reads and writes belong on one thread. Apart from accepting the automation offer, the values are
 * stored without being interpreted.
 */
#pragma once

#include "Values/LogTab.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>

#include <QtCore/QObject>

// A forward declaration is enough here because the class only keeps a reference; the source file
// includes the full type.
class TesselDocument;

/// Notices, alerts, offers and sheet requests of the document; an invalid QVariant or an empty optional is none. The
/// values behind the sheet targets, the stale-cache report and the offer belong to the areas that raise them.
class DocumentNotices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        std::optional<QString> functionNotice READ functionNotice WRITE setFunctionNotice NOTIFY functionNoticeChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QVariant staleCacheReport READ staleCacheReport WRITE setStaleCacheReport NOTIFY staleCacheReportChanged)
    Q_PROPERTY(QVariant pendingSeq2AutoOffer READ pendingSeq2AutoOffer WRITE setPendingSeq2AutoOffer NOTIFY
            pendingSeq2AutoOfferChanged)
    Q_PROPERTY(bool isShowingSelectionFilter READ isShowingSelectionFilter WRITE setIsShowingSelectionFilter NOTIFY
            isShowingSelectionFilterChanged)
    Q_PROPERTY(QVariant functionSheetTarget READ functionSheetTarget WRITE setFunctionSheetTarget NOTIFY
            functionSheetTargetChanged)
    Q_PROPERTY(QVariant selectionParameterSheetTarget READ selectionParameterSheetTarget WRITE
            setSelectionParameterSheetTarget NOTIFY selectionParameterSheetTargetChanged)
    Q_PROPERTY(QVariant functionGraphSheetTarget READ functionGraphSheetTarget WRITE setFunctionGraphSheetTarget NOTIFY
            functionGraphSheetTargetChanged)
    Q_PROPERTY(QVariant customScriptSheetTarget READ customScriptSheetTarget WRITE setCustomScriptSheetTarget NOTIFY
            customScriptSheetTargetChanged)
    Q_PROPERTY(QVariant customFunctionSheetTarget READ customFunctionSheetTarget WRITE setCustomFunctionSheetTarget
            NOTIFY customFunctionSheetTargetChanged)
    Q_PROPERTY(QVariant batchSheetTarget READ batchSheetTarget WRITE setBatchSheetTarget NOTIFY batchSheetTargetChanged)
    Q_PROPERTY(QVariant fftEditorTarget READ fftEditorTarget WRITE setFftEditorTarget NOTIFY fftEditorTargetChanged)
    Q_PROPERTY(std::optional<LogTab> logWindowTab READ logWindowTab WRITE setLogWindowTab NOTIFY logWindowTabChanged)
    Q_PROPERTY(bool showBounceSheet READ showBounceSheet WRITE setShowBounceSheet NOTIFY showBounceSheetChanged)
    Q_PROPERTY(bool showOutputSetupSheet READ showOutputSetupSheet WRITE setShowOutputSetupSheet NOTIFY
            showOutputSetupSheetChanged)
    Q_PROPERTY(bool showVideoRenderSheet READ showVideoRenderSheet WRITE setShowVideoRenderSheet NOTIFY
            showVideoRenderSheetChanged)

public:
    // Keeps a reference to the document, which must outlive this object. No QObject parent is set,
    // so the owner has to destroy it.
    explicit DocumentNotices(TesselDocument &document);
    ~DocumentNotices() override;

    // The user's answers.
    /// Converts the offered sequence into a new automation object at the top level and loads it
    /// where the offer was made. The sequence stays as it is.
    void confirmSeq2AutoOffer();

    // Returns a reference to the field itself, as the other value getters do, so a later write
    // shows through it. Copy the value if it must survive a setter call.
    const std::optional<QString> &functionNotice() const { return m_functionNotice; }
    // The pattern of all the setters: an equal value ends the call silently, which also stops
    // two-way bindings from echoing for ever. The field is stored before the signal, so a slot
    // that reads the getter sees the new value.
    void setFunctionNotice(const std::optional<QString> &value)
    {
        if (m_functionNotice == value)
            return;
        m_functionNotice = value;
        emit functionNoticeChanged();
    }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // Writing "a" twice counts two writes but emits once. Writing none afterwards emits again and
    // leaves the count at two.
    void setErrorMessage(const std::optional<QString> &value)
    {
        // Counted before the change test: an alert repeating the pending text is still a new alert.
        if (value)
            ++m_errorMessageWrites;
        if (m_errorMessage == value)
            return;
        m_errorMessage = value;
        emit errorMessageChanged();
    }
    /// How many times a message (not none) has been written to `errorMessage`.
    quint64 errorMessageWrites() const { return m_errorMessageWrites; }
    const QVariant &staleCacheReport() const { return m_staleCacheReport; }
    // Two StaleCacheReport values are equal when their ids are, whatever files they list. A report
    // with a changed list therefore needs a new id, or it is dropped here as unchanged.
    void setStaleCacheReport(const QVariant &value)
    {
        if (m_staleCacheReport == value)
            return;
        m_staleCacheReport = value;
        emit staleCacheReportChanged();
    }
    const QVariant &pendingSeq2AutoOffer() const { return m_pendingSeq2AutoOffer; }
    // The value must convert to Seq2AutoOffer, as confirmSeq2AutoOffer ignores anything else and
    // leaves it pending. Accepting an offer writes an invalid variant through this setter, so
    // listeners hear of the end of an offer as well as its start.
    void setPendingSeq2AutoOffer(const QVariant &value)
    {
        if (m_pendingSeq2AutoOffer == value)
            return;
        m_pendingSeq2AutoOffer = value;
        emit pendingSeq2AutoOfferChanged();
    }
    const bool &isShowingSelectionFilter() const { return m_isShowingSelectionFilter; }
    // Whoever closes the filter has to write false back: a second true in a row counts as no
    // change, and no listener would hear of it.
    void setIsShowingSelectionFilter(const bool &value)
    {
        if (m_isShowingSelectionFilter == value)
            return;
        m_isShowingSelectionFilter = value;
        emit isShowingSelectionFilterChanged();
    }
    const QVariant &functionSheetTarget() const { return m_functionSheetTarget; }
    // Two invalid variants are equal, so clearing a target that is already clear emits nothing. To
    // raise a sheet again for an equal target, clear it first.
    void setFunctionSheetTarget(const QVariant &value)
    {
        if (m_functionSheetTarget == value)
            return;
        m_functionSheetTarget = value;
        emit functionSheetTargetChanged();
    }
    const QVariant &selectionParameterSheetTarget() const { return m_selectionParameterSheetTarget; }
    void setSelectionParameterSheetTarget(const QVariant &value)
    {
        if (m_selectionParameterSheetTarget == value)
            return;
        m_selectionParameterSheetTarget = value;
        emit selectionParameterSheetTargetChanged();
    }
    const QVariant &functionGraphSheetTarget() const { return m_functionGraphSheetTarget; }
    void setFunctionGraphSheetTarget(const QVariant &value)
    {
        if (m_functionGraphSheetTarget == value)
            return;
        m_functionGraphSheetTarget = value;
        emit functionGraphSheetTargetChanged();
    }
    const QVariant &customScriptSheetTarget() const { return m_customScriptSheetTarget; }
    // Independent of the custom function target below; setting one leaves the other as it is.
    void setCustomScriptSheetTarget(const QVariant &value)
    {
        if (m_customScriptSheetTarget == value)
            return;
        m_customScriptSheetTarget = value;
        emit customScriptSheetTargetChanged();
    }
    const QVariant &customFunctionSheetTarget() const { return m_customFunctionSheetTarget; }
    void setCustomFunctionSheetTarget(const QVariant &value)
    {
        if (m_customFunctionSheetTarget == value)
            return;
        m_customFunctionSheetTarget = value;
        emit customFunctionSheetTargetChanged();
    }
    const QVariant &batchSheetTarget() const { return m_batchSheetTarget; }
    void setBatchSheetTarget(const QVariant &value)
    {
        if (m_batchSheetTarget == value)
            return;
        m_batchSheetTarget = value;
        emit batchSheetTargetChanged();
    }
    const QVariant &fftEditorTarget() const { return m_fftEditorTarget; }
    void setFftEditorTarget(const QVariant &value)
    {
        if (m_fftEditorTarget == value)
            return;
        m_fftEditorTarget = value;
        emit fftEditorTargetChanged();
    }
    const std::optional<LogTab> &logWindowTab() const { return m_logWindowTab; }
    // Going straight from one tab to another emits once, with no need to pass through none. None
    // differs from every tab, so opening and closing each emit too.
    void setLogWindowTab(const std::optional<LogTab> &value)
    {
        if (m_logWindowTab == value)
            return;
        m_logWindowTab = value;
        emit logWindowTabChanged();
    }
    const bool &showBounceSheet() const { return m_showBounceSheet; }
    // Nothing here lowers one sheet flag when another is raised, so a caller that wants a single
    // sheet at a time must lower the others itself.
    void setShowBounceSheet(const bool &value)
    {
        if (m_showBounceSheet == value)
            return;
        m_showBounceSheet = value;
        emit showBounceSheetChanged();
    }
    const bool &showOutputSetupSheet() const { return m_showOutputSetupSheet; }
    void setShowOutputSetupSheet(const bool &value)
    {
        if (m_showOutputSetupSheet == value)
            return;
        m_showOutputSetupSheet = value;
        emit showOutputSetupSheetChanged();
    }
    const bool &showVideoRenderSheet() const { return m_showVideoRenderSheet; }
    void setShowVideoRenderSheet(const bool &value)
    {
        if (m_showVideoRenderSheet == value)
            return;
        m_showVideoRenderSheet = value;
        emit showVideoRenderSheetChanged();
    }

signals:
    void functionNoticeChanged();
    // Stays silent when the pending text is written again; a listener that must notice repeated
    // alerts compares errorMessageWrites with the count it saw last.
    void errorMessageChanged();
    void staleCacheReportChanged();
    // Also emitted at the start of an accepted conversion, before the new object exists, so a slot
    // must not expect to find it in the document yet.
    void pendingSeq2AutoOfferChanged();
    void isShowingSelectionFilterChanged();
    void functionSheetTargetChanged();
    void selectionParameterSheetTargetChanged();
    void functionGraphSheetTargetChanged();
    void customScriptSheetTargetChanged();
    void customFunctionSheetTargetChanged();
    void batchSheetTargetChanged();
    void fftEditorTargetChanged();
    void logWindowTabChanged();
    void showBounceSheetChanged();
    void showOutputSetupSheetChanged();
    void showVideoRenderSheetChanged();

private:
    // Used when an answer has to act on the document; the setters never touch it.
    TesselDocument &m_document;
    std::optional<QString> m_functionNotice{};
    std::optional<QString> m_errorMessage{};
    // Only rises, and clearing the message does not reset it, so a difference between two readings
    // is the number of alerts raised in between.
    quint64 m_errorMessageWrites = 0;
    QVariant m_staleCacheReport{};
    // Invalid while no offer stands. A newer offer replaces an unanswered one, as there is room
    // for one only.
    QVariant m_pendingSeq2AutoOffer{};
    bool m_isShowingSelectionFilter{false};
    QVariant m_functionSheetTarget{};
    QVariant m_selectionParameterSheetTarget{};
    QVariant m_functionGraphSheetTarget{};
    QVariant m_customScriptSheetTarget{};
    QVariant m_customFunctionSheetTarget{};
    QVariant m_batchSheetTarget{};
    QVariant m_fftEditorTarget{};
    std::optional<LogTab> m_logWindowTab{};
    // The sheet flags start lowered, so the first write of true is a change and emits.
    bool m_showBounceSheet{false};
    bool m_showOutputSetupSheet{false};
    bool m_showVideoRenderSheet{false};
};
