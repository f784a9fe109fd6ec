#pragma once

#include <csound/csound.h>

#include <array>
#include <cstddef>

/// The Csound functions the engine calls, always in their Csound 6 shapes: a Csound 7 library gets
/// adapters in the slots whose shape changed.
struct TesselCsoundAPI
{
    decltype(&::csoundInitialize) initialize = nullptr;
    decltype(&::csoundCreate) create = nullptr;
    decltype(&::csoundDestroy) destroy = nullptr;
    decltype(&::csoundGetHostData) getHostData = nullptr;
    decltype(&::csoundSetMessageStringCallback) setMessageStringCallback = nullptr;
    decltype(&::csoundSetOption) setOption = nullptr;
    decltype(&::csoundCompileOrc) compileOrc = nullptr;
    decltype(&::csoundSetHostImplementedAudioIO) setHostImplementedAudioIO = nullptr;
    decltype(&::csoundStart) start = nullptr;
    decltype(&::csoundGetSr) getSr = nullptr;
    decltype(&::csoundGetKsmps) getKsmps = nullptr;
    decltype(&::csoundGetNchnls) getNchnls = nullptr;
    decltype(&::csoundGet0dBFS) get0dBFS = nullptr;
    decltype(&::csoundPerformKsmps) performKsmps = nullptr;
    decltype(&::csoundGetSpout) getSpout = nullptr;
    decltype(&::csoundScoreEvent) scoreEvent = nullptr;
    decltype(&::csoundReadScore) readScore = nullptr;
    decltype(&::csoundEvalCode) evalCode = nullptr;
    decltype(&::csoundTableLength) tableLength = nullptr;
    decltype(&::csoundTableCopyIn) tableCopyIn = nullptr;
    decltype(&::csoundStop) stop = nullptr;
    decltype(&::csoundCleanup) cleanup = nullptr;
    decltype(&::csoundReset) reset = nullptr;
    decltype(&::csoundGetScoreTime) getScoreTime = nullptr;
};

/// One slot of the table with the Csound 6 name that fills it.
struct TesselCsoundSymbol
{
    const char *name;
    void (*fill)(TesselCsoundAPI &api, void *function);
};

inline constexpr std::size_t TesselCsoundSlotCount = 24;

/// The slots in the order the loader fills them.
const std::array<TesselCsoundSymbol, TesselCsoundSlotCount> &TesselCsoundSymbols();
