// Language-table lookups of ePatois beside GNU gettext's dgettext, in one
// program over catalogues of the same 5,000 keys and texts: lookups per
// second with 1 and 8 threads, and the longest single lookup while another
// thread switches language 20 times (the longest lookup, and how many took
// over 100 µs).
//
// ePatois switches by loading the other language's table from its XML
// files and publishing it; gettext switches by pointing the domain at
// another catalogue folder (bindtextdomain), after which the next lookup
// maps the new catalogue. Both tables hold the same keys and texts; the
// gettext catalogues are compiled by msgfmt at start-up.
#include <benchmark/benchmark.h>
#include <libintl.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ePatois.h"
#include "eRuk.h"
#include "zBoot.h"

namespace {

constexpr int kKeys = 5000;
constexpr int kSwitches = 20;
constexpr int kStallReaders = 4;
constexpr const char* kDomain = "ruk_bench";

struct Catalogues {
	std::string folder;
	std::vector<std::string> keys;
	std::vector<const char*> keyTexts;
};

std::string text_for(const char* language, int i)
{
	return std::string(language) + " text number " + std::to_string(i) + " for the bench";
}

void write_patois(const std::string& path)
{
	std::ofstream file(path);
	file << "<patois>\n";
	for (const char* language : {"it", "fr"}) {
		file << "\t<language id=\"" << language << "\">\n";
		for (int i = 0; i < kKeys; i++)
			file << "\t\t<key_" << i << " s=\"" << text_for(language, i) << "\"/>\n";
		file << "\t</language>\n";
	}
	file << "</patois>\n";
}

// Two catalogue folders, each with the domain's "it" catalogue: one in the
// Italian texts, one in the French, so a switch changes every text.
void write_gettext(const std::string& folder)
{
	for (const char* language : {"it", "fr"}) {
		const std::string messages = folder + "/locale_" + language + "/it/LC_MESSAGES";
		std::filesystem::create_directories(messages);
		const std::string po = folder + "/" + language + ".po";
		std::ofstream file(po);
		file << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
		for (int i = 0; i < kKeys; i++)
			file << "msgid \"key_" << i << "\"\nmsgstr \"" << text_for(language, i) << "\"\n\n";
		file.close();
		const std::string command = "msgfmt -o '" + messages + "/" + kDomain + ".mo' '" + po + "'";
		if (std::system(command.c_str()) != 0) {
			std::fprintf(stderr, "msgfmt failed (package gettext)\n");
			std::exit(1);
		}
	}
}

Catalogues& catalogues()
{
	static Catalogues* made = [] {
		auto* c = new Catalogues();
		char pattern[] = "/tmp/ruk_bench_patois.XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			std::exit(1);
		c->folder = pattern;
		std::atexit([] { std::filesystem::remove_all(catalogues().folder); });
		write_patois(c->folder + "/patois.xml");
		write_gettext(c->folder);
		for (int i = 0; i < kKeys; i++)
			c->keys.push_back("key_" + std::to_string(i));
		// Shuffled with a fixed step, so consecutive lookups do not walk the
		// tables in order.
		for (int i = 0; i < kKeys; i++)
			c->keyTexts.push_back(c->keys[(i * 2654435761u) % kKeys].c_str());

		zBoot::Startup();
		ePatois::Default()->Initialize("Bench", (c->folder + "/patois").c_str());
		ePatois::Default()->LoadLanguage("it");

		// gettext translates in no "C" locale; C.UTF-8 with LANGUAGE does.
		setlocale(LC_ALL, "C.UTF-8");
		setenv("LANGUAGE", "it", 1);
		bindtextdomain(kDomain, (c->folder + "/locale_it").c_str());
		const std::string expected = text_for("it", 7);
		if (expected != ePatois::Default()->Lookup("key_7") || expected != dgettext(kDomain, "key_7")) {
			std::fprintf(stderr, "a table does not translate: \"%s\", \"%s\"\n",
				ePatois::Default()->Lookup("key_7"), dgettext(kDomain, "key_7"));
			std::exit(1);
		}
		return c;
	}();
	return *made;
}

zBootIncludeModule gRuk(eRuk::boot_Module);

void BM_PatoisLookup(benchmark::State& state)
{
	const Catalogues& c = catalogues();
	ePatois* patois = ePatois::Default();
	size_t i = size_t(state.thread_index()) * 977;
	for (auto _ : state)
		benchmark::DoNotOptimize(patois->Lookup(c.keyTexts[i++ % kKeys]));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatoisLookup)->Threads(1)->Threads(8)->UseRealTime();

void BM_GettextLookup(benchmark::State& state)
{
	const Catalogues& c = catalogues();
	size_t i = size_t(state.thread_index()) * 977;
	for (auto _ : state)
		benchmark::DoNotOptimize(dgettext(kDomain, c.keyTexts[i++ % kKeys]));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GettextLookup)->Threads(1)->Threads(8)->UseRealTime();

// Readers time every lookup while the calling thread switches; the
// longest one is the stall a switch causes.
template <class Lookup, class Switch>
void measure_stall(benchmark::State& state, Lookup lookup, Switch switchTo)
{
	const Catalogues& c = catalogues();
	for (auto _ : state) {
		std::atomic<bool> stop{false};
		std::atomic<int> ready{0};
		std::vector<int64_t> longest(kStallReaders, 0);
		std::vector<int64_t> counts(kStallReaders, 0);
		std::vector<int64_t> slow(kStallReaders, 0);
		std::vector<std::thread> readers;
		for (int r = 0; r < kStallReaders; r++) {
			readers.emplace_back([&, r] {
				ready++;
				size_t i = size_t(r) * 977;
				while (!stop.load(std::memory_order_relaxed)) {
					const auto start = std::chrono::steady_clock::now();
					benchmark::DoNotOptimize(lookup(c.keyTexts[i++ % kKeys]));
					const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
						std::chrono::steady_clock::now() - start).count();
					longest[r] = std::max<int64_t>(longest[r], nanos);
					if (nanos > 100000)
						slow[r]++;
					counts[r]++;
				}
			});
		}
		while (ready.load() < kStallReaders)
			std::this_thread::yield();
		const auto start = std::chrono::steady_clock::now();
		for (int s = 0; s < kSwitches; s++)
			switchTo(s % 2 == 0 ? "fr" : "it");
		const auto switchNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
			std::chrono::steady_clock::now() - start).count();
		stop = true;
		for (std::thread& reader : readers)
			reader.join();
		state.counters["longest_lookup_us"] = double(*std::max_element(longest.begin(), longest.end())) / 1000.0;
		state.counters["switch_ms"] = double(switchNanos) / kSwitches / 1e6;
		int64_t total = 0;
		int64_t totalSlow = 0;
		for (int r = 0; r < kStallReaders; r++) {
			total += counts[r];
			totalSlow += slow[r];
		}
		state.counters["lookups"] = double(total);
		state.counters["over_100us"] = double(totalSlow);
	}
}

void BM_PatoisStallDuringSwitch(benchmark::State& state)
{
	ePatois* patois = ePatois::Default();
	measure_stall(
		state, [patois](const char* key) { return patois->Lookup(key); },
		[patois](const char* language) { patois->LoadLanguage(language); });
	patois->LoadLanguage("it");
}
BENCHMARK(BM_PatoisStallDuringSwitch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GettextStallDuringSwitch(benchmark::State& state)
{
	const std::string folder = catalogues().folder;
	measure_stall(
		state, [](const char* key) { return dgettext(kDomain, key); },
		[&folder](const char* language) {
			bindtextdomain(kDomain, (folder + "/locale_" + language).c_str());
			// The switch is done when a lookup has the new catalogue.
			benchmark::DoNotOptimize(dgettext(kDomain, "key_0"));
		});
	bindtextdomain(kDomain, (folder + "/locale_it").c_str());
}
BENCHMARK(BM_GettextStallDuringSwitch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
