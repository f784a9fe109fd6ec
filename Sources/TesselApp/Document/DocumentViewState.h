/*
 * Holds view state in two forms: values behind setters that announce changes, and plain public
 * fields that change silently. Each setter compares first, then stores, then emits, so a repeated
 * value causes no signal and a slot that writes the same value back does not start a loop. The
 * pool and inspector columns mix the two forms, public flags with setters that share one signal.
 * Code that restores or edits this state has to pick the route according to whether observers need
 * to hear of it.
 */
#pragma once

#include "TesselApp/Document/AuxiliaryPanelKind.h"
#include "TesselApp/Document/SavedWindowFrame.h"
#include "TesselPlayback/OutputSetup.h"
#include <optional>

#include <QtCore/QObject>

class TesselDocument;

/// The view state that the session record saves: zoom, scroll, visible columns, notation preview, window frame, output
/// setup and the two auxiliary-panel kinds.
class DocumentViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AuxiliaryPanelKind poolAuxiliaryKind READ poolAuxiliaryKind WRITE setPoolAuxiliaryKind NOTIFY
            poolAuxiliaryKindChanged)
    Q_PROPERTY(AuxiliaryPanelKind inspectorAuxiliaryKind READ inspectorAuxiliaryKind WRITE setInspectorAuxiliaryKind
            NOTIFY inspectorAuxiliaryKindChanged)
    Q_PROPERTY(OutputSetup outputSetup READ outputSetup WRITE setOutputSetup NOTIFY outputSetupChanged)
    Q_PROPERTY(bool showsCsoundClassPicker READ showsCsoundClassPicker WRITE setShowsCsoundClassPicker NOTIFY
            showsCsoundClassPickerChanged)

public:
    explicit DocumentViewState(TesselDocument &document);
    ~DocumentViewState() override;

    // Returns a reference to the member, not a copy, so a caller that keeps the reference sees
    // later changes through it.
    const AuxiliaryPanelKind &poolAuxiliaryKind() const { return m_poolAuxiliaryKind; }
    void setPoolAuxiliaryKind(const AuxiliaryPanelKind &value)
    {
        if (m_poolAuxiliaryKind == value)
            return;
        // Stored before the signal goes out: a directly connected slot that reads the property
        // back must get the new value.
        m_poolAuxiliaryKind = value;
        emit poolAuxiliaryKindChanged();
    }
    const AuxiliaryPanelKind &inspectorAuxiliaryKind() const { return m_inspectorAuxiliaryKind; }
    void setInspectorAuxiliaryKind(const AuxiliaryPanelKind &value)
    {
        if (m_inspectorAuxiliaryKind == value)
            return;
        m_inspectorAuxiliaryKind = value;
        emit inspectorAuxiliaryKindChanged();
    }
    const OutputSetup &outputSetup() const { return m_outputSetup; }
    void setOutputSetup(const OutputSetup &value)
    {
        if (m_outputSetup == value)
            return;
        m_outputSetup = value;
        emit outputSetupChanged();
    }
    const bool &showsCsoundClassPicker() const { return m_showsCsoundClassPicker; }
    void setShowsCsoundClassPicker(const bool &value)
    {
        if (m_showsCsoundClassPicker == value)
            return;
        m_showsCsoundClassPicker = value;
        emit showsCsoundClassPickerChanged();
    }

    /// The auxiliary kind stored under a "pref." key of the standard settings store; a missing
    /// value or any text other than the four names gives none.
    static AuxiliaryPanelKind auxiliaryKindFromDefaults(const QString &key);

    /// Shows or hides the pool or the inspector column; observers hear of a change.
    void setShowPool(bool shown)
    {
        // The early return keeps the signal meaning a real change; setting true on a column
        // already shown emits nothing.
        if (showPool == shown)
            return;
        showPool = shown;
        emit columnsShownChanged();
    }
    void setShowInspector(bool shown)
    {
        if (showInspector == shown)
            return;
        showInspector = shown;
        emit columnsShownChanged();
    }

    // These fields have no change signal of their own. Assigning showPool or showInspector
    // directly also bypasses columnsShownChanged, so use their setters when observers must follow.
    double pixelsPerSecond = 40;
    double scrollSeconds = 0;
    bool showPool = true;
    bool showInspector = true;
    bool showStripControls = true;
    bool showPlaybackPanel = true;
    bool showNotationPreview = false;
    // Empty means no width has been set, which stays distinct from a width of 0.
    std::optional<double> notationPreviewWidth;
    bool notationPreviewDetached = false;
    bool notationPreviewAutoUpdate = true;
    std::optional<SavedWindowFrame> windowFrame;
    std::optional<SavedWindowFrame> windowFrameToRestore;

signals:
    void poolAuxiliaryKindChanged();
    void inspectorAuxiliaryKindChanged();
    void outputSetupChanged();
    void showsCsoundClassPickerChanged();
    // Shared by both column setters and carries no argument, so a receiver has to read showPool
    // and showInspector to learn which one changed.
    void columnsShownChanged();

private:
    TesselDocument &m_document;
    // The constructor does not consult the settings store: both kinds stay none until a setter
    // runs.
    AuxiliaryPanelKind m_poolAuxiliaryKind{AuxiliaryPanelKind::none};
    AuxiliaryPanelKind m_inspectorAuxiliaryKind{AuxiliaryPanelKind::none};
    OutputSetup m_outputSetup{OutputSetup::standard()};
    bool m_showsCsoundClassPicker{false};
};
