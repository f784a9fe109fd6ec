#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <vector>

class FunctionGraphLibrary;
class TesselDocument;

/// The document's runs of saved function graphs and custom scripts. Until function execution is
/// here, each run is recorded instead of performed.
class FunctionRuns : public QObject
{
    Q_OBJECT

public:
    explicit FunctionRuns(TesselDocument &document);
    ~FunctionRuns() override;

    struct Run
    {
        enum class Kind { functionGraph, customScript };
        Kind kind = Kind::functionGraph;
        QString id;
        /// Parameter name -> value.
        TCDictionary parameters;
        /// Input slot -> the chosen objects.
        TCDictionary inputs;
        /// The graph library asked for; none for the shared one (and for scripts).
        std::shared_ptr<FunctionGraphLibrary> library;
    };

    /// Loads the saved graph `id` from `library` (none: the shared one) and runs it like a function.
    void runFunctionGraph(const QString &id, const TCDictionary &parameters, const TCDictionary &inputs,
        const std::shared_ptr<FunctionGraphLibrary> &library = nullptr);
    /// Loads the custom script `id` from the shared script library and runs it like a function.
    void runCustomScript(const QString &id, const TCDictionary &parameters, const TCDictionary &inputs);

    /// A pool object offered for a function input.
    struct Candidate
    {
        QString id;
        /// The "name" value when it is text, else "untitled".
        QString name;
        friend bool operator==(const Candidate &, const Candidate &) = default;
    };
    /// The top-level pool objects whose type is exactly `type`, in pool order; nested objects are
    /// never offered.
    QList<Candidate> candidateObjects(const QString &type) const;

    /// The top-level objects whose ids are in the pool selection, in pool order; selected nested
    /// objects are not among them.
    std::vector<TesselObjectPtr> poolSelectionObjects() const;

    QList<Run> recordedRuns;

signals:
    void runRecorded();

private:
    TesselDocument &m_document;
};
