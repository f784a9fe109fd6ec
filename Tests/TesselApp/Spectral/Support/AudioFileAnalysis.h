#pragma once

// The built analysis of an audio file into an FFT object, for the peer tests that feed it real sound.

#include "TesselCore/ObjectModel/FFT.h"
#include "TesselPluginAPI/Functions/TesselFunctionContext.h"
#include "TesselPluginAPI/Registries/TesselFunctionRegistry.h"
#include "TesselPlugins/Registration/TesselPlugins.h"

#include <gtest/gtest.h>

#include <memory>

namespace SpectralTest {

/// "Audio2FFT" run on the file at `path`; a reported error fails the test.
inline std::shared_ptr<FFT> analysedAudioFile(const QString &path)
{
    TesselPlugins::registerAll();
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Audio2FFT"));
    function->setContext(context);
    const TesselObjectPtr file = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "AudioFile"}});
    file->setValueForKey(path, TCKey("filePath"));
    function->setInputObject(file, QStringLiteral("source"));
    function->perform();
    EXPECT_TRUE(context->reportedErrors().isEmpty()) << context->reportedErrors().join('\n').toStdString();
    return std::dynamic_pointer_cast<FFT>(function->output());
}

} // namespace SpectralTest
