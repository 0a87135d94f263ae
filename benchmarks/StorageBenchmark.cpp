// Lookups and inserts of the property storage: 10,000 keys across 100
// sections, and lookups at growing key counts to show the logarithmic cost.

#include "storage/rsStorage.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

std::vector<std::string> KeyPaths(int keys, int sections)
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(keys));
    for (int i = 0; i < keys; ++i)
        paths.push_back("\\Section" + std::to_string(i % sections) + "\\Key" + std::to_string(i / sections));
    std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
    return paths;
}

void BM_Insert(benchmark::State& state)
{
    const auto paths = KeyPaths(static_cast<int>(state.range(0)), 100);
    for (auto _ : state) {
        TrsStorage storage;
        for (const std::string& path : paths)
            storage.WriteInteger(path, 1);
        benchmark::DoNotOptimize(storage.TotalKeyCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_Insert)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every lookup names a different key by its full path, so no cache helps.
void BM_LookupFullPath(benchmark::State& state)
{
    const auto paths = KeyPaths(static_cast<int>(state.range(0)), 100);
    TrsStorage storage;
    for (const std::string& path : paths)
        storage.WriteInteger(path, 1);
    std::vector<std::string> probes = paths;
    std::shuffle(probes.begin(), probes.end(), std::mt19937(11));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage.FindKey(probes[i], false));
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupFullPath)->Arg(1000)->Arg(10000)->Arg(100000);

// Plain names within the current section, as the INI reader and the saver look keys up.
void BM_LookupInRootSection(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    TrsStorage storage;
    for (const std::string& path : KeyPaths(keys, 100))
        storage.WriteInteger(path, 1);
    storage.SetRootSection("Section42");
    std::vector<std::string> names;
    storage.GetKeyNames(names);
    std::shuffle(names.begin(), names.end(), std::mt19937(13));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage.FindKey(names[i], false));
        if (++i == names.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupInRootSection)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
