// The card plan that every option change recomputes, for long stacked books.

#include "app/CardSequence.h"

#include <benchmark/benchmark.h>

namespace {

// A 2 x 2 sheet, 3 copies: each copy needs a sheet per card, far more than the cards fill.
void BM_StackedPlanLongBook(benchmark::State& state)
{
    CardPlanInput in;
    in.endMarker = 19999;
    in.everyFrame = true;
    in.copiesValue = 3;
    for (auto _ : state) {
        const CardPlan plan = PlanCardSequence(in);
        benchmark::DoNotOptimize(plan.layout.pageCount);
    }
}
BENCHMARK(BM_StackedPlanLongBook)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
