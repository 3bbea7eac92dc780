// XML to records beside raw expat, and records to XML, on generated
// documents of about 10 KB, 1 MB and 10 MB (the first argument, in KB):
// a scene of shots, each with two layers of five attributes and a title
// holding text with an entity, indented with tabs.
//
// What each side does:
// - BM_ExpatRaw: one expat parser made, given the same handlers zXML's
//   reader installs (element start and end, character data, entity
//   declaration), each doing nothing, fed the whole text in one final
//   call, and freed. This is the floor.
// - BM_ParseToRecords (second argument: the read options): zXML::ParseBuffer
//   of the same text into a new root record, which is the same expat
//   parse plus building the tree. Both give expat the whole text in one
//   final call, which expat copies into a buffer of its own; ours gives
//   expat memory functions that map a buffer of a megabyte or more on its
//   own, aligned for 2 MB pages, and keep the last one for the next
//   parse, where the anchor's expat takes it from the C library. Freeing
//   the tree afterwards, and the allocator's merging of its blocks, are
//   the caller's business and are left out of the time.
// - BM_OursOverExpat and BM_OursOverExpatCold: the two in one loop, each
//   iteration timing expat's parse and then ours (all read options), so
//   that a load that comes and goes weighs on both alike; the counters
//   give each side's processor time per parse and the ratio.
// Warm: parse after parse in one process; the allocator and the name
// registry hold what the previous parses left. Cold: each iteration forks
// a child that times the first parse of its life and exits, so its heap
// never held a tree and every page of it is faulted in (run without a
// filter, the parent has parsed nothing before the cold runs either).
// Compare processor times: a cold figure is the child's processor time
// (user and system), which a busy machine disturbs far less than the
// wall clock; the warm runs report both. The records and their variables
// come from the reader's zRecordStore, whose large chunks are kept for
// the next document up to 64 MB; their long texts come from the C
// library, which hands a large freed tree's pages back to the system, and
// the anchor's copy of a large input is a mapping the C library makes and
// drops each time, so warm parses of the large documents fault some pages
// in again (more of them on the anchor's side). With
// GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:
// glibc.malloc.mmap_threshold=33554432 (one line) the process keeps those
// pages too, which shows the cost of the parse apart from the page faults.
//
// xmllint --noout and python3's raw expat parse of the same text can be
// timed by hand with the documents written out by ZXML_BENCH_DIR=<folder>.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "zBuffer.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zVariable.h"
#include "zXML.h"

namespace {

// What the foundation's boot starts before any record is used.
struct Boot {
	Boot()
	{
		zVariable::Startup();
		zStringID::Startup();
		zStringID::Default()->Add(kVarXMLText, "_xml_text");
	}
} gBoot;

constexpr int64_t kSizesKB[] = {10, 1024, 10240};
constexpr uint32_t kReadOptions[] = {zXML::kOptAttributes,
	zXML::kOptAttributes | zXML::kOptText | zXML::kOptTrimText};
constexpr uint32_t kReadAll = zXML::kOptAttributes | zXML::kOptText | zXML::kOptTrimText;

std::string make_document(size_t bytes)
{
	std::string out = "<scene version=\"1\">\n";
	char shot[1024];
	for (unsigned i = 0; out.size() < bytes; i++) {
		const unsigned tint = i * 2654435u & 0xFFFFFFu;
		std::snprintf(shot, sizeof shot,
			"\t<shot id=\"%u\" name=\"shot %u\">\n"
			"\t\t<layer id=\"%u\" name=\"layer number %u of the scene\" frame=\"%u,%u,640,480\" "
			"opacity=\"0.%03u\" tint=\"#%06X\"/>\n"
			"\t\t<layer id=\"%u\" name=\"background of shot %u\" frame=\"0,0,1280,720\" "
			"opacity=\"1\" tint=\"#%06X\"/>\n"
			"\t\t<title font=\"Helvetica\" size=\"24\">Title of shot %u &amp; its layers</title>\n"
			"\t</shot>\n",
			i, i, 2 * i, i, i % 1000, i % 700, i % 1000, tint, 2 * i + 1, i, tint ^ 0xFFFFFFu, i);
		out += shot;
	}
	out += "</scene>\n";
	return out;
}

// The document of about that many KB, made once.
const std::string& document(int64_t kilobytes)
{
	static std::map<int64_t, std::string> documents;
	std::string& text = documents[kilobytes];
	if (text.empty()) {
		text = make_document(static_cast<size_t>(kilobytes) * 1024);
		if (const char* folder = std::getenv("ZXML_BENCH_DIR")) {
			const std::string path = std::string(folder) + "/zxml_" + std::to_string(kilobytes) + "k.xml";
			if (FILE* file = std::fopen(path.c_str(), "wb")) {
				std::fwrite(text.data(), 1, text.size(), file);
				std::fclose(file);
			}
		}
	}
	return text;
}

void XMLCALL ignore_start(void*, const XML_Char*, const XML_Char**)
{
}

void XMLCALL ignore_end(void*, const XML_Char*)
{
}

void XMLCALL ignore_text(void*, const XML_Char*, int)
{
}

void XMLCALL ignore_entity(void*, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
	const XML_Char*, const XML_Char*, const XML_Char*)
{
}

bool expat_raw(const std::string& text)
{
	XML_Parser parser = XML_ParserCreate(nullptr);
	if (parser == nullptr)
		return false;
	XML_SetElementHandler(parser, ignore_start, ignore_end);
	XML_SetCharacterDataHandler(parser, ignore_text);
	XML_SetEntityDeclHandler(parser, ignore_entity);
	const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
	XML_ParserFree(parser);
	return parsed;
}

// One parse; the tree goes to out so that freeing it is not timed.
bool parse_to_records(const std::string& text, uint32_t options, std::unique_ptr<zRecord>* out)
{
	auto root = std::make_unique<zRecord>();
	const bool parsed
		= zXML::ParseBuffer(options, root.get(), text.data(), static_cast<int32_t>(text.size())) == 0;
	*out = std::move(root);
	return parsed;
}

double process_cpu_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double minor_faults()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return static_cast<double>(usage.ru_minflt);
}

// The processor time (user and system, page faults included) of work
// done once in a forked child, negative when the child failed, and the
// pages it faulted in to faults: on a virtual machine a first touch of a
// page costs tens of microseconds, and the count does not vary with load.
template <class Work>
double cold_seconds(Work&& work, double* faults)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		return -1;
	const pid_t child = fork();
	if (child == 0) {
		close(pipeEnds[0]);
		const double startFaults = minor_faults();
		const double start = process_cpu_seconds();
		const bool ok = work();
		const double result[2] = {ok ? process_cpu_seconds() - start : -1, minor_faults() - startFaults};
		const bool sent = write(pipeEnds[1], result, sizeof result) == sizeof result;
		_exit(sent ? 0 : 1);
	}
	close(pipeEnds[1]);
	double result[2] = {-1, 0};
	if (child < 0 || read(pipeEnds[0], result, sizeof result) != sizeof result)
		result[0] = -1;
	close(pipeEnds[0]);
	int status = 0;
	if (child > 0 && (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
		result[0] = -1;
	*faults = result[1];
	return result[0];
}

template <class Work>
void run_cold(benchmark::State& state, const std::string& text, Work&& work)
{
	double faults = 0;
	for (auto _ : state) {
		double childFaults = 0;
		const double seconds = cold_seconds(work, &childFaults);
		if (seconds < 0) {
			state.SkipWithError("the child's parse failed");
			break;
		}
		faults += childFaults;
		state.SetIterationTime(seconds);
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
	state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void BM_ExpatRawCold(benchmark::State& state)
{
	const std::string& text = document(state.range(0));
	run_cold(state, text, [&text] { return expat_raw(text); });
}

void BM_ParseToRecordsCold(benchmark::State& state)
{
	const std::string& text = document(state.range(0));
	const uint32_t options = static_cast<uint32_t>(state.range(1));
	std::unique_ptr<zRecord> root;  // the child exits holding it
	run_cold(state, text, [&text, options, &root] { return parse_to_records(text, options, &root); });
}

// The allocator merges the small blocks of a freed tree at its next large
// request, which would charge the freeing to the next parse; a large
// request made here brings that merge forward.
void settle_freed_blocks()
{
	void* block = std::malloc(64 * 1024);
	benchmark::DoNotOptimize(block);
	std::free(block);
}

void BM_ExpatRaw(benchmark::State& state)
{
	const std::string& text = document(state.range(0));
	for (auto _ : state) {
		if (!expat_raw(text))
			state.SkipWithError("expat failed");
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseToRecords(benchmark::State& state)
{
	const std::string& text = document(state.range(0));
	const uint32_t options = static_cast<uint32_t>(state.range(1));
	for (auto _ : state) {
		std::unique_ptr<zRecord> root;
		if (!parse_to_records(text, options, &root))
			state.SkipWithError("parse failed");
		state.PauseTiming();
		root.reset();
		settle_freed_blocks();
		state.ResumeTiming();
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_WriteRecords(benchmark::State& state)
{
	zRecord root;
	const std::string& text = document(state.range(0));
	if (zXML::ParseBuffer(kReadAll, &root, text.data(), static_cast<int32_t>(text.size())) != 0) {
		state.SkipWithError("parse failed");
		return;
	}
	const uint32_t options = static_cast<uint32_t>(state.range(1));
	int64_t bytes = 0;
	for (auto _ : state) {
		zBuffer buffer;
		if (zXML::RecordToBuffer(&buffer, &root, options, false, true) != 0)
			state.SkipWithError("write failed");
		bytes += buffer.Length();
	}
	state.SetBytesProcessed(bytes);
}

double thread_cpu_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both sides in one loop, each iteration timing expat's parse and then
// ours of the same text, so that a load that comes and goes on a shared
// machine weighs on both alike; the counters give each side's processor
// time per parse and their ratio. The iteration time is the two parses.
void report_pair(benchmark::State& state, double expat, double ours)
{
	const double parses = static_cast<double>(state.iterations());
	state.counters["expat_us"] = expat / parses * 1e6;
	state.counters["ours_us"] = ours / parses * 1e6;
	state.counters["ratio"] = expat > 0 ? ours / expat : 0;
}

void BM_OursOverExpat(benchmark::State& state)
{
	const std::string& text = document(state.range(0));
	const uint32_t options = static_cast<uint32_t>(state.range(1));
	double expat = 0;
	double ours = 0;
	for (auto _ : state) {
		std::unique_ptr<zRecord> root;
		const double start = thread_cpu_seconds();
		const bool expatParsed = expat_raw(text);
		const double middle = thread_cpu_seconds();
		const bool oursParsed = parse_to_records(text, options, &root);
		const double end = thread_cpu_seconds();
		if (!expatParsed || !oursParsed)
			state.SkipWithError("a parse failed");
		expat += middle - start;
		ours += end - middle;
		state.PauseTiming();
		root.reset();
		settle_freed_blocks();
		state.ResumeTiming();
	}
	report_pair(state, expat, ours);
}

// Cold pairs: a child for expat's first parse, then one for ours.
void BM_OursOverExpatCold(benchmark::State& state)
{
	const std::string& text = document(state.range(0));
	const uint32_t options = static_cast<uint32_t>(state.range(1));
	std::unique_ptr<zRecord> root;  // each child exits holding it
	double expat = 0;
	double ours = 0;
	double expatFaults = 0;
	double oursFaults = 0;
	for (auto _ : state) {
		double faults[2] = {};
		const double expatSeconds = cold_seconds([&text] { return expat_raw(text); }, &faults[0]);
		const double oursSeconds
			= cold_seconds([&text, options, &root] { return parse_to_records(text, options, &root); }, &faults[1]);
		expatFaults += faults[0];
		oursFaults += faults[1];
		if (expatSeconds < 0 || oursSeconds < 0) {
			state.SkipWithError("a child's parse failed");
			break;
		}
		expat += expatSeconds;
		ours += oursSeconds;
		state.SetIterationTime(expatSeconds + oursSeconds);
	}
	report_pair(state, expat, ours);
	state.counters["expat_faults"] = benchmark::Counter(expatFaults, benchmark::Counter::kAvgIterations);
	state.counters["ours_faults"] = benchmark::Counter(oursFaults, benchmark::Counter::kAvgIterations);
}

// Cold runs first, while this process has parsed nothing. A cold sample
// forks, so fewer of them are taken for the large documents. Warm runs
// parse untimed first, so that no first parse counts among them.
void register_all()
{
	constexpr double kWarmUpSeconds = 0.5;
	constexpr double kWarmSeconds = 2;
	for (int64_t kilobytes : kSizesKB) {
		const int64_t samples = kilobytes >= 10240 ? 10 : 30;
		benchmark::RegisterBenchmark("BM_ExpatRawCold", BM_ExpatRawCold)
			->Args({kilobytes})->UseManualTime()->Iterations(samples)->Unit(benchmark::kMicrosecond);
		for (uint32_t options : kReadOptions) {
			benchmark::RegisterBenchmark("BM_ParseToRecordsCold", BM_ParseToRecordsCold)
				->Args({kilobytes, options})->UseManualTime()->Iterations(samples)->Unit(benchmark::kMicrosecond);
		}
		benchmark::RegisterBenchmark("BM_OursOverExpatCold", BM_OursOverExpatCold)
			->Args({kilobytes, kReadAll})->UseManualTime()->Iterations(samples)->Unit(benchmark::kMicrosecond);
	}
	for (int64_t kilobytes : kSizesKB) {
		benchmark::RegisterBenchmark("BM_ExpatRaw", BM_ExpatRaw)->Args({kilobytes})
			->MinWarmUpTime(kWarmUpSeconds)->MinTime(kWarmSeconds)->Unit(benchmark::kMicrosecond);
		for (uint32_t options : kReadOptions) {
			benchmark::RegisterBenchmark("BM_ParseToRecords", BM_ParseToRecords)->Args({kilobytes, options})
				->MinWarmUpTime(kWarmUpSeconds)->MinTime(kWarmSeconds)->Unit(benchmark::kMicrosecond);
		}
		benchmark::RegisterBenchmark("BM_OursOverExpat", BM_OursOverExpat)->Args({kilobytes, kReadAll})
			->MinWarmUpTime(kWarmUpSeconds)->MinTime(kWarmSeconds)->Unit(benchmark::kMicrosecond);
	}
	for (uint32_t options : {zXML::kOptAttributes, zXML::kOptAttributes | zXML::kOptText | zXML::kOptIndent}) {
		benchmark::RegisterBenchmark("BM_WriteRecords", BM_WriteRecords)
			->Args({10240, options})->Unit(benchmark::kMillisecond);
	}
}

const int gRegistered = (register_all(), 0);

}  // namespace
