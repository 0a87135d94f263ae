// Lookups and inserts of the property storage: 10,000 keys across 100
// sections, lookups at growing key counts to show the logarithmic cost,
// reading an INI file whose keys are in name, reverse or random order, and a
// file of many one-key sections in the same three orders (every order about
// the same, and four times the sections about four times the time).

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

enum class NameOrder
{
    Name,
    Reverse,
    Random
};

// The numbers 0..count-1 in the given order of their names.
std::vector<int> NumbersInOrder(int count, NameOrder order, unsigned seed)
{
    std::vector<int> numbers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers[static_cast<size_t>(i)] = i;
    if (order == NameOrder::Reverse)
        std::reverse(numbers.begin(), numbers.end());
    else if (order == NameOrder::Random)
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    return numbers;
}

// A project-like file: one section of `keys` keys with property-style names.
std::string IniText(int keys, NameOrder order)
{
    std::string text = "[KNE_Project]\r\n";
    for (const int i : NumbersInOrder(keys, order, 19)) {
        char line[48];
        std::snprintf(line, sizeof line, "Control%06d.Value=%d\r\n", i, i);
        text += line;
    }
    return text;
}

void LoadIni(benchmark::State& state, const std::string& text)
{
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

void BM_LoadIni(benchmark::State& state, NameOrder order)
{
    LoadIni(state, IniText(static_cast<int>(state.range(0)), order));
}
BENCHMARK_CAPTURE(BM_LoadIni, name_order, NameOrder::Name)
    ->Arg(60000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadIni, reverse_order, NameOrder::Reverse)
    ->Arg(60000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadIni, random_order, NameOrder::Random)
    ->Arg(60000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

// A file of `sections` sections of one key each, as many small tables make.
std::string ManySectionsText(int sections, NameOrder order)
{
    std::string text;
    for (const int i : NumbersInOrder(sections, order, 17)) {
        char section[48];
        std::snprintf(section, sizeof section, "[Section%06d]\r\nValue=%d\r\n\r\n", i, i);
        text += section;
    }
    return text;
}

void BM_LoadManySections(benchmark::State& state, NameOrder order)
{
    LoadIni(state, ManySectionsText(static_cast<int>(state.range(0)), order));
}
BENCHMARK_CAPTURE(BM_LoadManySections, name_order, NameOrder::Name)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadManySections, reverse_order, NameOrder::Reverse)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadManySections, random_order, NameOrder::Random)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
