#pragma once

#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>
#include <TesselPluginAPI/Functions/Function.h>

/// Imports a MusicXML file object as a sequence with a child per part, and per voice inside a part
/// that has several.
class MusicXML2Seq : public Function
{
    TESSEL_FUNCTION(MusicXML2Seq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;

    TesselObjectPtr addLeafForNote(const TesselMusicXMLDecodedNote &note, const TesselObjectPtr &container);
};
