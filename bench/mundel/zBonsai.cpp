// zBonsai of order 32 over 8-byte entries against std::map, at 10^5 and
// 10^6 entries: building from shuffled keys, finding random keys, and
// removing every entry in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "zBonsai.h"

namespace {

using IntOki = zOki_idt<int32_t, int32_t>;
using Entry = IntOki::Entry;

// Returns each key from 0 to count - 1 once, in an order fixed by the seed. Building uses seed 1,
// probing 2 and removal 3, so lookups and removals do not follow the order of insertion, yet the
// tree and the map see identical sequences.
std::vector<int32_t> shuffled_keys(size_t count, uint32_t seed)
{
	std::vector<int32_t> keys(count);
	std::iota(keys.begin(), keys.end(), 0);
	std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
	return keys;
}

// The IntOki is handed to the tree and not kept or freed here. Each key doubles as its value.
std::unique_ptr<zBonsai> build_tree(const std::vector<int32_t>& keys)
{
	auto tree = std::make_unique<zBonsai>(new IntOki, 32);
	for (int32_t key : keys) {
		const Entry entry{key, key};
		tree->Add(&entry, false);
	}
	return tree;
}

std::map<int32_t, int32_t> build_map(const std::vector<int32_t>& keys)
{
	std::map<int32_t, int32_t> map;
	for (int32_t key : keys)
		map.emplace(key, key);
	return map;
}

void BM_zBonsai_Insert(benchmark::State& state)
{
	const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)), 1);
	for (auto _ : state) {
		auto tree = build_tree(keys);
		benchmark::DoNotOptimize(tree->Count());
		// The tree is destroyed while the clock is stopped; left to the end of the scope, its
		// teardown would count as insertion time.
		state.PauseTiming();
		tree.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_map_Insert(benchmark::State& state)
{
	const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)), 1);
	for (auto _ : state) {
		auto map = build_map(keys);
		benchmark::DoNotOptimize(map.size());
		// Emptied during the pause for the same reason, leaving the destructor next to nothing to
		// do.
		state.PauseTiming();
		map.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_zBonsai_Find(benchmark::State& state)
{
	const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)), 1);
	const auto probes = shuffled_keys(static_cast<size_t>(state.range(0)), 2);
	auto tree = build_tree(keys);
	size_t next = 0;
	for (auto _ : state) {
		// The same entry is passed as the key and as the place for the result, so it has to be set
		// up again for each lookup.
		Entry entry{probes[next], 0};
		tree->Find(&entry, &entry, nullptr, kOkiWholeKey);
		benchmark::DoNotOptimize(entry.value);
		// Wraps around, as there may be more iterations than probes: with 100000 keys, index 99999
		// is followed by 0.
		if (++next == probes.size())
			next = 0;
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_map_Find(benchmark::State& state)
{
	const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)), 1);
	const auto probes = shuffled_keys(static_cast<size_t>(state.range(0)), 2);
	const auto map = build_map(keys);
	size_t next = 0;
	for (auto _ : state) {
		auto it = map.find(probes[next]);
		// Dereferenced without a check against end(): probes and keys are permutations of the same
		// range, so each lookup hits. Probing for other keys would need that check.
		benchmark::DoNotOptimize(it->second);
		if (++next == probes.size())
			next = 0;
	}
	// An iteration is a single lookup here, while insertion and removal handle range(0) entries in
	// each.
	state.SetItemsProcessed(state.iterations());
}

void BM_zBonsai_Remove(benchmark::State& state)
{
	const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)), 1);
	const auto order = shuffled_keys(static_cast<size_t>(state.range(0)), 3);
	for (auto _ : state) {
		state.PauseTiming();
		// The previous iteration removed everything, so a full tree is built again off the clock.
		auto tree = build_tree(keys);
		state.ResumeTiming();
		for (int32_t key : order) {
			const Entry entry{key, 0};
			tree->Delete(&entry, nullptr, nullptr, kOkiWholeKey);
		}
		benchmark::DoNotOptimize(tree->Count());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_map_Remove(benchmark::State& state)
{
	const auto keys = shuffled_keys(static_cast<size_t>(state.range(0)), 1);
	const auto order = shuffled_keys(static_cast<size_t>(state.range(0)), 3);
	for (auto _ : state) {
		state.PauseTiming();
		// Rebuilt from the same key order as the tree, so both start each removal run with equal
		// contents.
		auto map = build_map(keys);
		state.ResumeTiming();
		for (int32_t key : order)
			map.erase(key);
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Insertion and removal are reported per whole container, hence milliseconds; a find is one lookup
// and keeps the default nanoseconds.
BENCHMARK(BM_zBonsai_Insert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_map_Insert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zBonsai_Find)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_map_Find)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_zBonsai_Remove)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_map_Remove)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
