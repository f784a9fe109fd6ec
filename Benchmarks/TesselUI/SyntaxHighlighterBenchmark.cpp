// Colouring a generated 5,000-line orchestra (about 200 KB), against one scan of the same text with
// the word pattern alone as the anchor.
#include "Code/SyntaxHighlighter.h"

#include <QtCore/QRegularExpression>

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and kept. Both benchmarks fetch the text before their loop, so
// generating it is never timed.
const QString &orchestra()
{
    static const QString text = [] {
        QString result;
        for (int i = 0; i < 5000; ++i) {
            // Five lines make one instrument, so the text holds 1,000 of them, with line and block
            // comments, numbers and opcodes mixed.
            switch (i % 5) {
            case 0:
                result += QStringLiteral("instr %1 ; generated instrument number %1 with a comment\n").arg(i);
                break;
            case 1:
                result += QStringLiteral("  aOut%1 oscili:a p4 * 0.5, p5, giTable /* inline note */\n").arg(i);
                break;
            case 2:
                result += QStringLiteral("  kEnv%1 linseg 0, 0.01, 1, p3 - 0.02, 1, 0.01, 0\n").arg(i);
                break;
            case 3:
                result += QStringLiteral("  outs aOut%1 * kEnv%1, aOut%1 * kEnv%1 // to both channels\n").arg(i - 2);
                break;
            default:
                result += QStringLiteral("endin\n");
            }
        }
        return result;
    }();
    return text;
}

void HighlightOrchestra(benchmark::State &state)
{
    const QString &text = orchestra();
    for (auto _ : state)
        benchmark::DoNotOptimize(SyntaxHighlighter::highlight(text, SyntaxLanguage::Csound));
    // A QString holds two bytes per character, so the rate counts bytes in memory.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(HighlightOrchestra)->Unit(benchmark::kMillisecond);

void WordScanAnchor(benchmark::State &state)
{
    const QString &text = orchestra();
    // Static, so the pattern is set up once. The optional suffix makes "oscili:a" one match
    // instead of two.
    static const QRegularExpression word(
        QStringLiteral(R"(\b[A-Za-z_][A-Za-z0-9_]*(?::[aikS])?\b)"), QRegularExpression::UseUnicodePropertiesOption);
    for (auto _ : state) {
        qsizetype count = 0;
        QRegularExpressionMatchIterator matches = word.globalMatch(text);
        // The iterator finds matches as it advances, so the scan happens in this loop, and each
        // match has to be taken.
        while (matches.hasNext()) {
            matches.next();
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(WordScanAnchor)->Unit(benchmark::kMillisecond);

} // namespace
