#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorPresenter.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentController;
class FFT;
class TesselDocument;

/// The document's entry into spectral editing: the save-first check, one editor at a time, the
/// "…_edit" working copy, the memory guard, the session's callbacks, phase completion and the
/// cache writes of saved spectra. A child of its document, so its continuations drop with it.
class DocumentSpectral : public QObject
{
    Q_OBJECT

public:
    struct WorkingCopy
    {
        std::shared_ptr<FFT> object;
        bool wasCreated = false;
    };

    /// The facet of a document, made on first use.
    static DocumentSpectral &of(TesselDocument &document);
    explicit DocumentSpectral(TesselDocument &document);
    ~DocumentSpectral() override;

    /// The window's presenter; none in headless runs. Not owned.
    static void setPresenter(FFTEditorPresenter *presenter);
    static FFTEditorPresenter *presenter();
    /// Bytes of physical memory; injectable for tests.
    std::function<std::uint64_t()> physicalMemory;
    /// Runs Save As and answers through the callback whether a cache folder exists afterwards.
    /// Unset: the document cannot be saved from here, and the entry stops after the notice.
    std::function<void(std::function<void(bool)>)> saveAs;
    /// Every document the controller takes in saves first through the controller's Save As.
    static void followSaveAs(DocumentController &controller);

    /// The whole entry; `done` (optional) runs when it has stopped or shown the editor.
    void editFFT(const QString &objectID, std::function<void()> done = {});
    void askToSaveDocumentFirst(std::function<void(bool)> done);
    /// Planes of the object in bytes: magnitudes, phases and every channel plane.
    static std::uint64_t planeBytes(const FFT &fft);
    /// The refusal text when the planes need more than half the memory, else nothing.
    std::optional<QString> memoryRefusal(const FFT &fft) const;
    void workingCopyForFFTEditing(
        const QString &objectID, bool analysingMissingPhase, std::function<void(std::optional<WorkingCopy>)> done);
    std::shared_ptr<FFTEditSession> makeEditSession(const std::shared_ptr<FFT> &fft);
    void completePhaseInBackground(const std::shared_ptr<FFT> &original, const std::shared_ptr<FFT> &target);
    void noteFFTDataEdited(const QString &objectID);
    bool saveEditedFFT(const std::shared_ptr<FFT> &fft, const TCByteBlock &magnitudes,
        const std::optional<TCByteBlock> &phases, const std::optional<FFTEditSession::ChannelPlanes> &channels);
    void adoptPhase(const std::shared_ptr<FFT> &source, const std::shared_ptr<FFT> &target);
    /// Blocks until every cache write started by a save has ended; the close and quit call it.
    void waitForWrites();
    std::size_t outstandingWrites() const;

private:
    void continueEditing(const QString &objectID, bool analysingMissingPhase, std::function<void()> done);
    void analyse(const std::shared_ptr<FFT> &fft, const QString &message, std::function<void(bool)> done);
    static QString nameOf(const TesselObject &object, const QString &fallback);

    TesselDocument &m_document;
    std::vector<QFuture<void>> m_writes;
};
