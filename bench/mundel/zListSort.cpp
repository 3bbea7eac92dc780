// Sorting 10^5 int values that arrive ascending, descending, all equal or
// shuffled. zListQuickSort sorts a zList in place through its virtual
// compare; beside it, on the same values, std::sort on a std::vector (the
// contiguous anchor, comparison inlined) and std::list::sort (a linked
// list's merge sort, comparison inlined). Each iteration refills the
// container outside the timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

#include "zList.h"

namespace {

constexpr int kCount = 100000;

enum Order { kAscending, kDescending, kEqual, kShuffled };

std::vector<int> make_values(int order)
{
	std::vector<int> values(kCount);
	std::mt19937 random(5);
	for (int i = 0; i < kCount; i++) {
		switch (order) {
		case kAscending: values[i] = i; break;
		case kDescending: values[i] = kCount - i; break;
		case kEqual: values[i] = 7; break;
		default: values[i] = int(random()); break;
		}
	}
	return values;
}

class IntSort : public zListQuickSort<int> {
public:
	using zListQuickSort<int>::zListQuickSort;

protected:
	int32_t compare(int a, int b) override { return a < b ? -1 : (a > b ? 1 : 0); }
};

void set_order_label(benchmark::State& state)
{
	static const char* const kNames[] = {"ascending", "descending", "all equal", "shuffled"};
	state.SetLabel(kNames[state.range(0)]);
}

void BM_zListQuickSort(benchmark::State& state)
{
	const std::vector<int> values = make_values(int(state.range(0)));
	zList<int> list;
	for (int v : values)
		list.Append(v);
	for (auto _ : state) {
		state.PauseTiming();
		auto e = list.First();
		for (int v : values) {
			e->Value() = v;
			e = e->Next();
		}
		state.ResumeTiming();
		IntSort(list).Sort();
		benchmark::DoNotOptimize(list.First()->Value());
	}
	set_order_label(state);
}

void BM_StdSortVector(benchmark::State& state)
{
	const std::vector<int> values = make_values(int(state.range(0)));
	std::vector<int> work(values.size());
	for (auto _ : state) {
		state.PauseTiming();
		work = values;
		state.ResumeTiming();
		std::sort(work.begin(), work.end());
		benchmark::DoNotOptimize(work.data());
	}
	set_order_label(state);
}

void BM_StdListSort(benchmark::State& state)
{
	const std::vector<int> values = make_values(int(state.range(0)));
	for (auto _ : state) {
		state.PauseTiming();
		std::list<int> list(values.begin(), values.end());
		state.ResumeTiming();
		list.sort();
		benchmark::DoNotOptimize(list.front());
		state.PauseTiming();
		list.clear();
		state.ResumeTiming();
	}
	set_order_label(state);
}

}  // namespace

BENCHMARK(BM_zListQuickSort)->DenseRange(kAscending, kShuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortVector)->DenseRange(kAscending, kShuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdListSort)->DenseRange(kAscending, kShuffled)->Unit(benchmark::kMillisecond);
