// Where a dictionary should switch from scanning its entry vector to a hashed index: both lookups,
// written as TCDictionary does them, over the same keys at sizes around the threshold. The scan
// compares lengths and then code units; the index hashes the probe text and compares cached hashes.
#include <TesselCore/TCDictionary.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<TCKey> keysOfSize(int count)
{
    // Object-model-like keys: short, camel case, many sharing a prefix.
    static const char *stems[] = {"start", "duration", "volume", "pitch", "frequency", "name", "type", "id"};
    std::vector<TCKey> keys;
    for (int i = 0; i < count; ++i)
        keys.emplace_back(QStringLiteral("%1%2").arg(QLatin1StringView(stems[i % 8])).arg(i / 8));
    return keys;
}

std::vector<QString> probesFor(const std::vector<TCKey> &keys)
{
    std::vector<QString> probes;
    for (const TCKey &key : keys)
        probes.push_back(key.string()); // separate copies, as callers' strings are
    std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
    return probes;
}

void BM_DictionaryLookupScan(benchmark::State &state)
{
    const std::vector<TCKey> keys = keysOfSize(int(state.range(0)));
    const std::vector<QString> probes = probesFor(keys);
    size_t next = 0;
    for (auto _ : state) {
        const QStringView probe = probes[next++ % probes.size()];
        qsizetype found = -1;
        for (size_t i = 0; i < keys.size(); ++i) {
            const QStringView text = keys[i].view();
            if (text.size() == probe.size()
                && std::memcmp(text.utf16(), probe.utf16(), size_t(probe.size()) * 2) == 0) {
                found = qsizetype(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_DictionaryLookupHashed(benchmark::State &state)
{
    const std::vector<TCKey> keys = keysOfSize(int(state.range(0)));
    const std::vector<QString> probes = probesFor(keys);
    std::uint32_t size = 64;
    while (size < keys.size() * 2)
        size *= 2;
    const std::uint32_t mask = size - 1;
    std::vector<std::uint32_t> table(size);
    for (size_t i = 0; i < keys.size(); ++i) {
        std::uint32_t slot = std::uint32_t(keys[i].hash()) & mask;
        while (table[slot])
            slot = (slot + 1) & mask;
        table[slot] = std::uint32_t(i + 1);
    }
    size_t next = 0;
    for (auto _ : state) {
        const QStringView probe = probes[next++ % probes.size()];
        const size_t hash = TCKey::hashOf(probe);
        qsizetype found = -1;
        for (std::uint32_t slot = std::uint32_t(hash) & mask; table[slot]; slot = (slot + 1) & mask) {
            const TCKey &key = keys[table[slot] - 1];
            if (key.hash() == hash && key.view() == probe) {
                found = table[slot] - 1;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

// The real thing on both sides of the threshold.
void BM_DictionaryFind(benchmark::State &state)
{
    const std::vector<TCKey> keys = keysOfSize(int(state.range(0)));
    const std::vector<QString> probes = probesFor(keys);
    TCDictionary dictionary;
    for (size_t i = 0; i < keys.size(); ++i)
        dictionary.insert(keys[i], int(i));
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary.find(probes[next++ % probes.size()]));
}

void BM_DictionaryBuild(benchmark::State &state)
{
    const std::vector<TCKey> keys = keysOfSize(int(state.range(0)));
    for (auto _ : state) {
        TCDictionary dictionary;
        for (size_t i = 0; i < keys.size(); ++i)
            dictionary.insert(keys[i], int(i));
        benchmark::DoNotOptimize(dictionary);
    }
}

} // namespace

BENCHMARK(BM_DictionaryLookupScan)->DenseRange(4, 40, 4)->Arg(64);
BENCHMARK(BM_DictionaryLookupHashed)->DenseRange(4, 40, 4)->Arg(64);
BENCHMARK(BM_DictionaryFind)->Arg(14)->Arg(24)->Arg(25)->Arg(64)->Arg(1000);
BENCHMARK(BM_DictionaryBuild)->Arg(14)->Arg(24)->Arg(25)->Arg(64);
