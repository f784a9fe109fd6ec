/*
 * Shared helpers that run a registered function by name and build the model objects and Standard
 * MIDI File bytes the interchange tests feed it. The caller supplies the recording context and
 * keeps it, so notices and errors can be read after the run has returned.
 */
#include "InterchangeTestSupport.h"

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

namespace TesselInterchangeTest {

TesselObjectPtr run(const QString &name, const std::shared_ptr<TesselRecordingFunctionContext> &context,
    std::initializer_list<std::pair<QString, TCValue>> parameters, const TesselObjectPtr &source)
{
    // Functions have to be registered before they can be looked up by name; doing it here lets a
    // test run on its own.
    TesselPlugins::registerAll();
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
    // An unknown name answers null, as a function without output does, and leaves no message in
    // the context.
    if (!function)
        return nullptr;
    function->setContext(context);
    for (const auto &[key, value] : parameters)
        function->setValueForKey(value, key);
    if (source)
        function->setInputObject(source, QStringLiteral("source"));
    function->perform();
    return function->output();
}

TesselObjectPtr fileObject(const QString &type, const QString &path, const QString &name)
{
    const TesselObjectPtr file = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", type}});
    file->setValueForKey(path, "filePath");
    file->setValueForKey(name, "name");
    return file;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray smf(int format, int division, const std::vector<QByteArray> &trackBodies)
{
    // Writes the lowest n bytes of v, highest first, as MIDI files need: 480 in two bytes is 01
    // E0.
    const auto be = [](QByteArray &out, quint32 v, int n) {
        for (int i = n - 1; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    QByteArray out("MThd");
    // The header's length field counts the three 16-bit values that follow it.
    be(out, 6, 4);
    be(out, quint32(format), 2);
    be(out, quint32(trackBodies.size()), 2);
    be(out, quint32(division), 2);
    for (const QByteArray &body : trackBodies) {
        // The end-of-track event counts towards the chunk length, so a body of 4 bytes declares 8.
        const QByteArray full = body + bytes({0x00, 0xFF, 0x2F, 0x00});
        out.append("MTrk");
        be(out, quint32(full.size()), 4);
        out.append(full);
    }
    return out;
}

TesselObjectPtr object(TCDictionary values)
{
    const TesselObjectPtr made = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    for (const TCDictionaryEntry &entry : values)
        made->setValueForKey(entry.value, entry.key);
    return made;
}

} // namespace TesselInterchangeTest
