// Lookups and inserts of the property storage: 10,000 keys across 100
// sections, lookups at growing key counts to show the logarithmic cost, and
// reading an INI file whose keys are in name order or in reverse name order
// (the two must cost about the same).

#include "storage/rsIniData.h"
#include "storage/rsStorage.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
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

// A project-like file: one section of `keys` keys with property-style names,
// in name order or reversed.
std::string IniText(int keys, bool reversed)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(keys));
    for (int i = 0; i < keys; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Control%06d.Value", i);
        lines.push_back(std::string(name) + "=" + std::to_string(i) + "\r\n");
    }
    if (reversed)
        std::reverse(lines.begin(), lines.end());
    std::string text = "[KNE_Project]\r\n";
    for (const std::string& line : lines)
        text += line;
    return text;
}

void LoadIni(benchmark::State& state, bool reversed)
{
    const std::string text = IniText(static_cast<int>(state.range(0)), reversed);
    TrsStorage storage;
    storage.SetOptions(0);
    TrsIniData ini;
    storage.SetStorageData(&ini);
    ini.OnLoadFromStream = [&text](TrsStreamData*, TStream& stream, bool& doStandard) {
        stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        doStandard = false;
    };
    for (auto _ : state) {
        storage.Load();
        benchmark::DoNotOptimize(storage.TotalKeyCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_LoadIniInNameOrder(benchmark::State& state)
{
    LoadIni(state, false);
}
BENCHMARK(BM_LoadIniInNameOrder)->Arg(60000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_LoadIniInReverseNameOrder(benchmark::State& state)
{
    LoadIni(state, true);
}
BENCHMARK(BM_LoadIniInReverseNameOrder)->Arg(60000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
