#pragma once

#include "TesselApp/Notation/LilyPondPreviewEngine.h"

/// The document window's notation preview: the engine with its pane beside the timeline and its
/// detached window.
class LilyPondNotationPreview final : public LilyPondPreviewEngine
{
    Q_OBJECT

public:
    /// The factory the document windows use.
    static NotationPreview *make(TesselDocument &document, QObject *parent);

    using LilyPondPreviewEngine::LilyPondPreviewEngine;

    QWidget *makePane(TesselDocument &document) override;
    void showDetached(TesselDocument &document) override;
};
