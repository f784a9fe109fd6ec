// The decoding of imported text: UTF-8 or Latin-1, the byte-order mark, line ends, blank tests,
// and the value list's number reading on every line.
#include <TesselPlugins/ApplyValues/ApplyValueList.h>
#include <TesselPlugins/TextImports/TesselDecimalText.h>
#include <TesselPlugins/TextImports/TesselInputText.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::string text = TODecodeInputBytes(bytes);
    // Decoding never grows the text past two bytes per byte, and leaves no CR behind.
    if (text.size() > 2 * std::size_t(size) || text.find('\r') != std::string::npos)
        std::abort();
    (void)TOIsBlankText(text);
    const std::string_view all(text);
    for (std::size_t from = 0; from <= all.size();) {
        const std::size_t end = all.find('\n', from);
        const std::string_view line
            = all.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        (void)TOApplyValueListParsed(line);
        (void)TOReadsAsDecimalNumber(line);
        std::size_t used = 0;
        if (TOScanLeadingDecimal(line, &used) && used > line.size())
            std::abort();
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    return 0;
}
