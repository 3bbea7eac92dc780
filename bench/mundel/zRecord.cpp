// Getting and setting int32 variables of records of 4, 16 and 64
// variables, by ID and by name, against std::unordered_map of the same
// data keyed by ID and by name. Each iteration touches every variable
// once, in order; times are per access.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zRecord.h"
#include "zStringID.h"
#include "zVariable.h"

namespace {

// What the foundation's boot starts before any record is used.
struct Boot {
	// gBoot is a namespace-scope object, so this constructor runs during static initialization,
	// before a benchmark body can ask for an ID or build a record.
	Boot()
	{
		zVariable::Startup();
		zStringID::Startup();
	}
} gBoot;

// Parallel vectors: ids[i] was obtained from names[i], so the ID and name benchmarks walk the same
// variables in the same order.
struct Fields {
	std::vector<zVarID> ids;
	std::vector<std::string> names;
};

Fields make_fields(int count)
{
	Fields fields;
	for (int i = 0; i < count; i++) {
		fields.names.push_back("bench_field_" + std::to_string(i));
		// The name must be pushed first, because the ID is looked up from the vector's last
		// element.
		fields.ids.push_back(zStringID::ID(fields.names.back().c_str()));
	}
	return fields;
}

// Gives variable i the value i, so the timed loops work on variables already present. With at most
// 64 variables the stored values are 0 to 63, which keeps the fallback -1 distinct from a real
// hit.
void fill(zRecord& record, const Fields& fields)
{
	for (size_t i = 0; i < fields.ids.size(); i++)
		record.SetInt32(fields.ids[i], int32_t(i));
}

// is_transparent here and std::equal_to<> in NameMap are both needed for find to accept a
// string_view without building a std::string. Stored keys are converted to string_view too, so
// both forms of a name hash alike.
struct NameHash {
	using is_transparent = void;
	size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
using NameMap = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

void BM_zRecord_GetByID(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	zRecord record;
	fill(record, fields);
	for (auto _ : state)
		for (zVarID id : fields.ids)
			benchmark::DoNotOptimize(record.AsInt32(id, -1));
	// Counts accesses rather than passes: 1000 iterations over 16 variables report 16000 items.
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_zRecord_SetByID(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	zRecord record;
	fill(record, fields);
	// Keeps counting across iterations. With 4 variables the first pass writes 0 to 3, the values
	// fill stored, and the second writes 4 to 7, so later passes change what is stored.
	int32_t value = 0;
	for (auto _ : state)
		for (zVarID id : fields.ids)
			benchmark::DoNotOptimize(record.SetInt32(id, value++));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_zRecord_GetByName(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	zRecord record;
	fill(record, fields);
	// Only a C string is passed, so resolving the name is part of each timed access.
	for (auto _ : state)
		for (const std::string& name : fields.names)
			benchmark::DoNotOptimize(record.AsInt32(name.c_str(), -1));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_zRecord_SetByName(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	zRecord record;
	fill(record, fields);
	int32_t value = 0;
	for (auto _ : state)
		for (const std::string& name : fields.names)
			benchmark::DoNotOptimize(record.SetInt32(name.c_str(), value++));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_unordered_map_GetByID(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	std::unordered_map<zVarID, int32_t> map;
	for (size_t i = 0; i < fields.ids.size(); i++)
		map[fields.ids[i]] = int32_t(i);
	for (auto _ : state) {
		for (zVarID id : fields.ids) {
			// find leaves the map unchanged on a miss, where operator[] would insert a zero; the
			// -1 mirrors the fallback given to AsInt32.
			const auto found = map.find(id);
			benchmark::DoNotOptimize(found != map.end() ? found->second : -1);
		}
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_unordered_map_SetByID(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	std::unordered_map<zVarID, int32_t> map;
	// Filling beforehand means operator[] in the timed loop overwrites entries and causes no
	// insertion or rehash.
	for (size_t i = 0; i < fields.ids.size(); i++)
		map[fields.ids[i]] = int32_t(i);
	int32_t value = 0;
	for (auto _ : state)
		for (zVarID id : fields.ids)
			benchmark::DoNotOptimize(map[id] = value++);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_unordered_map_GetByName(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	NameMap map;
	for (size_t i = 0; i < fields.names.size(); i++)
		map[fields.names[i]] = int32_t(i);
	for (auto _ : state) {
		for (const std::string& name : fields.names) {
			// Starting from c_str() makes the map side measure the name's length on each access,
			// as a caller holding just a C string would have to.
			const auto found = map.find(std::string_view(name.c_str()));
			benchmark::DoNotOptimize(found != map.end() ? found->second : -1);
		}
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_unordered_map_SetByName(benchmark::State& state)
{
	const Fields fields = make_fields(int(state.range(0)));
	NameMap map;
	for (size_t i = 0; i < fields.names.size(); i++)
		map[fields.names[i]] = int32_t(i);
	int32_t value = 0;
	for (auto _ : state) {
		for (const std::string& name : fields.names) {
			// The write goes through find because operator[] would need a std::string key. The map
			// was filled from these same names, so the lookup succeeds.
			const auto found = map.find(std::string_view(name.c_str()));
			if (found != map.end())
				benchmark::DoNotOptimize(found->second = value++);
		}
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_zRecord_GetByID)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_unordered_map_GetByID)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_zRecord_SetByID)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_unordered_map_SetByID)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_zRecord_GetByName)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_unordered_map_GetByName)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_zRecord_SetByName)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_unordered_map_SetByName)->Arg(4)->Arg(16)->Arg(64);
