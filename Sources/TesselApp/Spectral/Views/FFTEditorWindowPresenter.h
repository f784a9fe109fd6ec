#pragma once

#include "TesselApp/Spectral/FFTEditorPresenter.h"

/// The document's way to the editor window, installed at start-up (DocumentSpectral::setPresenter).
class FFTEditorWindowPresenter : public FFTEditorPresenter
{
public:
    std::optional<OpenEditor> openEditor() const override;
    void bringOpenEditorToFront(const QString &message) override;
    void show(TesselDocument &document, std::shared_ptr<FFTEditSession> session, const QString &name,
        bool removeOnDiscard) override;
    bool replaceSession(const QString &objectID, std::shared_ptr<FFTEditSession> session) override;
};
