// The Praat formant and SPEAR partial readers of Freq2Seq on decoded text in memory.
#include <TesselPlugins/TextImports/Freq2Seq.h>
#include <TesselPlugins/TextImports/TesselInputText.h>

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Decodes the input once and gives the same text to both readers, whole to parsePraat and cut into
// lines to parseSpear. Inputs above 1 MiB are skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text = TODecodeInputBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    Freq2Seq function;
    function.setContext(context);
    function.parsePraat(text, QStringLiteral("f.Formant"));
    // The views point into text, which must stay alive and unchanged until parseSpear returns.
    std::vector<std::string_view> lines;
    const std::string_view all(text);
    // "a\nb\n" gives "a", "b" and a last empty line; empty text gives one empty line, so the list
    // is never empty.
    for (std::size_t from = 0;;) {
        const std::size_t end = all.find('\n', from);
        lines.push_back(all.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    Freq2Seq spear;
    spear.setContext(context);
    spear.parseSpear(lines, QStringLiteral("f.txt"));
    return 0;
}
