// Saving and loading generated documents: 1,000, 5,000 or 50,000 file
// assets and 50, 500 or 5,000 shots of three layers of three channels, each channel showing
// an asset (with its video and audio items) and a border. The load is the
// whole road: parse, assets added with their renderers (a mold that opens
// nothing), shots linked by unique id. The third argument says whether the
// assets' media files exist (empty files in a temporary folder) or are
// missing; a load checks each once. The written files stay in the temporary
// folder (the label names each).
// BM_LoadOverAnchor times, in one loop, the anchor and then our load of
// the same file: the anchor (document_anchor.py, a python3 process started
// once) parses it with expat keeping every element's name and attributes
// and stats each file asset's url once; ours is BM_Load's whole road. The
// anchor's start-up is out of its time; ratio is anchor time / ours (above
// 1 is ours faster). Run BM_Save first for the files (no filter does).
// peak_rss_mb is the process's peak so far. BM_RenumberOutputIds is the
// renumbering of output ids a load runs on the document's outputs: 1,000
// to 10,000 outputs, each with an id and every id twice.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bAssetManager.h"
#include "bDocument.h"
#include "bDocumentFile.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "bench_molds.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "zFileStream.h"
#include "zObserverHandler.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

constexpr zVarID kBorderKey = 'soBD';

double peak_rss_mb()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_maxrss) / 1024.0;
}

struct Document {
	Document()
	{
		boot_once();
		molds.AddMold(new BenchMold);
		assets = std::make_unique<bAssetManager>(&molds, &handler);
		theater = std::make_unique<roTheater>(0, 1000000);
		model = std::make_unique<bShotModel>(assets.get(), nullptr, theater.get());
	}
	~Document()
	{
		model.reset();
		theater.reset();
		assets.reset();
	}

	void Fill(int32_t assetCount, int32_t shotCount, const std::string& mediaFolder)
	{
		std::vector<int32_t> ids;
		for (int32_t i = 0; i < assetCount; i++) {
			zRecord description;
			description.SetCString(kKeyType, "file");
			description.SetCString(kKeyUrl, (mediaFolder + "/clip" + std::to_string(i) + ".mov").c_str());
			int32_t id = 0;
			assets->AddAsset(description, &id, nullptr, false);
			ids.push_back(id);
		}
		for (int32_t s = 0; s < shotCount; s++) {
			bShotAccessor shot;
			model->NewShot(&shot, false);
			zRecord shotAsset;
			shotAsset.SetCString(kKeyType, "shot");
			shotAsset.SetInt32(kKeyMediaType, kMediaShot);
			shotAsset.SetCString(kKeyUniqueID, ("shot" + std::to_string(s) + "_shot").c_str());
			shotAsset.SetInt32(kKeyShotID, shot.GetRecordID());
			int32_t shotAssetID = 0;
			assets->AddAsset(shotAsset, &shotAssetID, nullptr, false);
			shot.SetSourceAsset(shotAssetID);
			for (int32_t kind : { kLayerOverlay, kLayerNormal, kLayerUnderlay }) {
				bLayerAccessor layer;
				shot.find_layer(&layer, kind, true);
				for (int32_t c = 1; c <= 3; c++) {
					bChannelAccessor channel;
					layer.find_channel(&channel, c, true);
					const size_t n = size_t(s * 9 + kind * 3 + c) % ids.size();
					model->SetChannelSource(ids[n], &channel, 6);
					channel.SetBorderAsset(ids[(n + 1) % ids.size()]);
				}
			}
		}
	}

	int32_t Save(const std::string& path)
	{
		bDocumentFile file(assets.get(), model.get());
		file.AddAssetKey(kBorderKey);
		zFileStream stream(path.c_str(), zStream::kWriteNew);
		if (stream.Open() != 0)
			return -1;
		const int32_t err = file.Write(&stream, 4);
		return stream.Close() != 0 ? -1 : err;
	}

	int32_t Load(const std::string& path)
	{
		bDocumentFile file(assets.get(), model.get());
		file.AddAssetKey(kBorderKey);
		zFileStream stream(path.c_str());
		if (stream.Open() != 0)
			return -1;
		const int32_t err = file.ReadHeader(&stream, 4, zRecord());
		return err != 0 ? err : file.ReadBody(4);
	}

	zObserverHandler handler{ "main" };
	roMoldRegistry molds;
	std::unique_ptr<bAssetManager> assets;
	std::unique_ptr<roTheater> theater;
	std::unique_ptr<bShotModel> model;
};

// The anchor's python3 process, fed one line per load.
class Anchor {
public:
	explicit Anchor(const std::string& path)
	{
		int toChild[2];
		int fromChild[2];
		if (pipe(toChild) != 0)
			return;
		if (pipe(fromChild) != 0) {
			close(toChild[0]);
			close(toChild[1]);
			return;
		}
		fChild = fork();
		if (fChild == 0) {
			dup2(toChild[0], 0);
			dup2(fromChild[1], 1);
			close(toChild[1]);
			close(fromChild[0]);
			execlp("python3", "python3", zTestPath("DOCUMENT_ANCHOR_SCRIPT"), path.c_str(), nullptr);
			_exit(127);
		}
		close(toChild[0]);
		close(fromChild[1]);
		fTo = fdopen(toChild[1], "w");
		fFrom = fdopen(fromChild[0], "r");
	}
	~Anchor()
	{
		if (fTo != nullptr)
			std::fclose(fTo);
		if (fFrom != nullptr)
			std::fclose(fFrom);
		if (fChild > 0)
			waitpid(fChild, nullptr, 0);
	}

	// Seconds of one load, negative when the anchor failed.
	double Load()
	{
		double seconds = -1;
		if (fTo == nullptr || fFrom == nullptr || std::fputs("\n", fTo) < 0 || std::fflush(fTo) != 0)
			return -1;
		return std::fscanf(fFrom, "%lf", &seconds) == 1 ? seconds : -1;
	}

private:
	pid_t fChild = -1;
	FILE* fTo = nullptr;
	FILE* fFrom = nullptr;
};

std::string file_for(const benchmark::State& state)
{
	const bool existing = state.range(2) != 0;
	return (std::filesystem::temp_directory_path()
			   / ("vantrel-document-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1))
				   + (existing ? "-existing" : "-missing") + ".xml"))
		.string();
}

// The folder of the assets' media: empty files made once, or a folder
// that does not exist.
std::string media_folder(const benchmark::State& state)
{
	const std::filesystem::path temp = std::filesystem::temp_directory_path();
	if (state.range(2) == 0)
		return "/nonexistent-vantrel-media";
	const std::filesystem::path folder = temp / "vantrel-media";
	std::filesystem::create_directories(folder);
	for (int64_t i = 0; i < state.range(0); i++) {
		const std::filesystem::path file = folder / ("clip" + std::to_string(i) + ".mov");
		if (!std::filesystem::exists(file))
			std::ofstream(file.string());
	}
	return folder.string();
}

void BM_Save(benchmark::State& state)
{
	Document doc;
	doc.Fill(int32_t(state.range(0)), int32_t(state.range(1)), media_folder(state));
	const std::string path = file_for(state);
	for (auto _ : state) {
		if (doc.Save(path) != 0)
			state.SkipWithError("the document was not written");
	}
	state.SetLabel(path);
	state.counters["bytes"] = double(zFileStream::FileSize(path.c_str()));
	state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_Load(benchmark::State& state)
{
	const std::string path = file_for(state);
	for (auto _ : state) {
		state.PauseTiming();
		auto doc = std::make_unique<Document>();
		state.ResumeTiming();
		if (doc->Load(path) != 0)
			state.SkipWithError("the document was not read (run BM_Save first)");
		state.PauseTiming();
		doc.reset();
		state.ResumeTiming();
	}
	state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_LoadOverAnchor(benchmark::State& state)
{
	const std::string path = file_for(state);
	Anchor anchor(path);
	double anchorSeconds = 0;
	double ourSeconds = 0;
	for (auto _ : state) {
		const double theirs = anchor.Load();
		if (theirs < 0) {
			state.SkipWithError("the anchor did not run (python3, and BM_Save first)");
			break;
		}
		auto doc = std::make_unique<Document>();
		const auto start = std::chrono::steady_clock::now();
		const int32_t err = doc->Load(path);
		ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		anchorSeconds += theirs;
		if (err != 0) {
			state.SkipWithError("the document was not read (run BM_Save first)");
			break;
		}
	}
	const double n = double(state.iterations());
	state.counters["anchor_ms"] = anchorSeconds / n * 1e3;
	state.counters["ours_ms"] = ourSeconds / n * 1e3;
	state.counters["ratio"] = ourSeconds > 0 ? anchorSeconds / ourSeconds : 0;
}

// The parse alone, into the record tree the load starts from.
void BM_Parse(benchmark::State& state)
{
	boot_once();
	const std::string path = file_for(state);
	for (auto _ : state) {
		zRecord root;
		if (zXML::ParseFile(bDocumentFile::kParseOptions, &root, path.c_str()) != 0)
			state.SkipWithError("the document does not parse (run BM_Save first)");
	}
}

// The per-file checks of a load alone: one look at each asset's file.
void BM_FileChecks(benchmark::State& state)
{
	const std::string folder = media_folder(state);
	for (auto _ : state) {
		int64_t found = 0;
		for (int64_t i = 0; i < state.range(0); i++)
			found += zFileStream::Exists((folder + "/clip" + std::to_string(i) + ".mov").c_str()) ? 1 : 0;
		benchmark::DoNotOptimize(found);
	}
}

// Outputs as a crafted document may bring them: ids repeating, so that
// half of them are renumbered. The copy for each run is made untimed.
void BM_RenumberOutputIds(benchmark::State& state)
{
	boot_once();
	const int32_t count = int32_t(state.range(0));
	zRecord outputs("outputs");
	for (int32_t i = 0; i < count; i++) {
		auto* output = new zRecord("output");
		output->SetInt32('runi', i % (count / 2));
		outputs.AddChild(output);
	}
	for (auto _ : state) {
		state.PauseTiming();
		auto copy = std::make_unique<zRecord>(outputs);
		state.ResumeTiming();
		if (!bDocument::RenumberOutputIds(*copy))
			state.SkipWithError("no id was given");
		state.PauseTiming();
		copy.reset();
		state.ResumeTiming();
	}
}

}  // namespace

// Arguments: assets, shots, whether the media files exist.
void sizes(benchmark::internal::Benchmark* bench)
{
	for (const bool existing : { false, true }) {
		bench->Args({ 1000, 50, existing });
		bench->Args({ 5000, 500, existing });
		bench->Args({ 50000, 5000, existing });
	}
	bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_LoadOverAnchor)->Apply(sizes);
BENCHMARK(BM_Parse)->Apply(sizes);
BENCHMARK(BM_FileChecks)->Apply(sizes);
BENCHMARK(BM_RenumberOutputIds)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
