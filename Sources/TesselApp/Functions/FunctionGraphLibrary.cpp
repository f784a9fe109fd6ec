#include "TesselApp/Functions/FunctionGraphLibrary.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>

std::shared_ptr<TesselFunctionGraph> FunctionGraphLibrary::load(const QString &path) const
{
    constexpr qint64 maximumGraphFileBytes = qint64(64) << 20;
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumGraphFileBytes, &bytes))
        return nullptr;
    const TCValue file = TCPropertyList::read(bytes);
    if (!file.isDictionary())
        return nullptr;
    const TCValue graph = file.dictionary().value(u"graph");
    if (!graph.isDictionary())
        return nullptr;
    return TesselFunctionGraph::graphFromXMLDictionary(graph);
}
