#pragma once

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QString>

#include <memory>

#include <optional>

/// What an analysis of an audio file reads before decoding: the path of its "source" input and its
/// "channels" selection.
struct TesselAudioSourceInput
{
    TesselObjectPtr source;
    QString path;
    TesselChannelSelection channels;
};

/// The source and selection, or none after reporting the fault (no path, an unreadable selection).
std::optional<TesselAudioSourceInput> TesselReadAudioSourceInput(const Function &function);

/// Ends the context's progress report when it goes out of scope, so every return path ends it.
struct TesselProgressEnd
{
    std::shared_ptr<TesselFunctionContext> context;
    ~TesselProgressEnd() { context->endProgress(); }
};
