#pragma once

#include "../Support/TesselFunctionRunner.h"
#include "../Support/TesselRecordingContexts.h"

#include <TesselPlugins/Conventions/TesselFunctionSupport.h>

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace TesselInterchangeTest {

/// Runs a registered function with the given context (which tests preset), answering its output.
TesselObjectPtr run(const QString &name, const std::shared_ptr<TesselRecordingFunctionContext> &context,
    std::initializer_list<std::pair<QString, TCValue>> parameters, const TesselObjectPtr &source);

/// A data-file object of the type ("MIDIFile", "MusicXMLFile") naming the path.
TesselObjectPtr fileObject(const QString &type, const QString &path, const QString &name = "song");

/// A Standard MIDI File from track bodies (each without its end-of-track, which is appended).
QByteArray smf(int format, int division, const std::vector<QByteArray> &trackBodies);
QByteArray bytes(std::initializer_list<int> values);

TesselObjectPtr object(TCDictionary values = {});

} // namespace TesselInterchangeTest
