#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class CsoundDocumentPatch;

/// The patch of the document whose main window is showing; the Csound windows edit it.
class CsoundPatchHub : public QObject
{
    Q_OBJECT

public:
    static CsoundPatchHub &shared();

    CsoundDocumentPatch *patch() const { return m_patch.data(); }
    void setPatch(CsoundDocumentPatch *patch);
    /// Clears the hub only when it still points at `patch` (a later window's patch stays).
    void clearIfShowing(const CsoundDocumentPatch *patch);

signals:
    void patchChanged();

private:
    QPointer<CsoundDocumentPatch> m_patch;
};
