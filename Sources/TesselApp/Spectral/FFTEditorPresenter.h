#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

class FFTEditSession;
class TesselDocument;

/// What the document asks of the spectral editor window. The window installs itself; headless
/// runs have none, and editing then stops after the working copy.
class FFTEditorPresenter
{
public:
    struct OpenEditor
    {
        QString objectID;
        QString name;
    };

    virtual ~FFTEditorPresenter() = default;
    /// The one open editor, if any.
    virtual std::optional<OpenEditor> openEditor() const = 0;
    virtual void bringOpenEditorToFront(const QString &message) = 0;
    virtual void show(
        TesselDocument &document, std::shared_ptr<FFTEditSession> session, const QString &name, bool removeOnDiscard)
        = 0;
    /// False when the open editor of that object refuses the new session (it was edited meanwhile),
    /// or when no editor of that object is open.
    virtual bool replaceSession(const QString &objectID, std::shared_ptr<FFTEditSession> session) = 0;
};
