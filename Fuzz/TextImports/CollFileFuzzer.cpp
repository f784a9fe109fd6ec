// Coll2Seq's record reader and column mapping on text in memory.
#include <TesselPlugins/TextImports/Coll2Seq.h>
#include <TesselPlugins/TextImports/TesselInputText.h>

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// Splits the input at its first newline: the part before it is parsed as a column mapping, the
// part after it is decoded and imported with that mapping. No result is compared, so a finding is
// a crash or a sanitiser report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line is the column mapping, the rest the file.
    const qsizetype newline = bytes.indexOf('\n');
    // Without a newline the whole input is the mapping and the file text is empty.
    const QString mappingText = QString::fromUtf8(newline < 0 ? bytes : bytes.left(newline));
    const std::optional<Coll2Seq::ColumnMapping> mapping = Coll2Seq::columnsFromText(mappingText);
    if (mapping)
        (void)Coll2Seq::textFromColumns(*mapping);
    const std::string text = TODecodeInputBytes(newline < 0 ? QByteArray() : bytes.mid(newline + 1));
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    Coll2Seq function;
    function.seedParameterDefaults();
    function.setContext(context);
    function.setValueForKey(true, QStringLiteral("succession"));
    // A missing or empty mapping falls back to 1 paired with frequency, so the importer still runs
    // when the first line is no mapping.
    function.importText(text, QStringLiteral("c.txt"),
        mapping && !mapping->empty() ? *mapping : Coll2Seq::ColumnMapping{{1, QStringLiteral("frequency")}});
    return 0;
}
