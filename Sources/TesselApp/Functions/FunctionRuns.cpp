#include "TesselApp/Functions/FunctionRuns.h"

#include "TesselApp/Functions/FunctionGraphLibrary.h"

FunctionRuns::FunctionRuns(TesselDocument &document)
    : m_document(document)
{ }

FunctionRuns::~FunctionRuns() = default;

void FunctionRuns::runFunctionGraph(const QString &id, const TCDictionary &parameters, const TCDictionary &inputs,
    const std::shared_ptr<FunctionGraphLibrary> &library)
{
    recordedRuns.append(Run{Run::Kind::functionGraph, id, parameters, inputs, library});
    emit runRecorded();
}

void FunctionRuns::runCustomScript(const QString &id, const TCDictionary &parameters, const TCDictionary &inputs)
{
    recordedRuns.append(Run{Run::Kind::customScript, id, parameters, inputs, nullptr});
    emit runRecorded();
}
