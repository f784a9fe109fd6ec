/*
 * Gathers what an audio analysis needs before it decodes: the source object, its file path and the
 * channel choice. The caller gets all of these together, or an empty result once the error has
 * been reported, so it has nothing left to report itself.
 */
#include "TesselPlugins/Conventions/TesselAudioSourceInput.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

std::optional<TesselAudioSourceInput> TesselReadAudioSourceInput(const Function &function)
{
    const TesselObjectPtr source = function.objectForPurpose(QStringLiteral("source"));
    const TCValue pathValue = source ? source->valueForKey("filePath") : TCValue();
    const QString path = pathValue.isText() ? pathValue.text() : QString();
    // A missing source, a missing path and a path that isn't text all arrive here as the empty
    // string and share one message.
    if (path.isEmpty()) {
        TesselReportError(function, QStringLiteral("the source audio file has no path"));
        return std::nullopt;
    }
    const QString selectionText = TesselParamString(function, QStringLiteral("channels"));
    TesselChannelSelection channels = TesselAudioDecode::channelsFromSelectionString(selectionText);
    // A selection that is set but empty is refused; one that isn't set passes through to the
    // caller as it is.
    if (channels && channels->empty()) {
        TesselReportError(function,
            QStringLiteral("\"%1\" isn't a channel selection — use \"all\", or numbers and ranges like \"1, 3, 5-7\"")
                .arg(selectionText));
        return std::nullopt;
    }
    return TesselAudioSourceInput{source, path, std::move(channels)};
}
