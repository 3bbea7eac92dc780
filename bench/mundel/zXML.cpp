// Parsing and writing a generated 10 MB document: 100,000 elements of 5
// attributes each under one root. Raw expat with empty handlers is the
// floor the record building is measured against; xmllint --noout and
// python3's raw expat parse of the same text are timed by hand with the
// document written out by ZXML_BENCH_FILE=<path>.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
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

constexpr int kElements = 100000;

const std::string& document()
{
	static const std::string text = [] {
		std::string out = "<scene version=\"1\">\n";
		char line[256];
		for (int i = 0; i < kElements; i++) {
			std::snprintf(line, sizeof line,
				"\t<layer id=\"%d\" name=\"layer number %d of the scene\" frame=\"%d,%d,640,480\" "
				"opacity=\"0.%03d\" tint=\"#%06X\"/>\n", i, i, i % 1000, i % 700, i % 1000, static_cast<unsigned>(i) * 2654435u & 0xFFFFFFu);
			out += line;
		}
		out += "</scene>\n";
		if (const char* path = std::getenv("ZXML_BENCH_FILE")) {
			if (FILE* file = std::fopen(path, "wbx")) {
				std::fwrite(out.data(), 1, out.size(), file);
				std::fclose(file);
			}
		}
		return out;
	}();
	return text;
}

void XMLCALL count_start(void* data, const XML_Char*, const XML_Char**)
{
	++*static_cast<int*>(data);
}

void XMLCALL ignore_end(void*, const XML_Char*)
{
}

void BM_ExpatRaw(benchmark::State& state)
{
	const std::string& text = document();
	for (auto _ : state) {
		int elements = 0;
		XML_Parser parser = XML_ParserCreate(nullptr);
		XML_SetUserData(parser, &elements);
		XML_SetElementHandler(parser, count_start, ignore_end);
		if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK)
			state.SkipWithError("expat failed");
		XML_ParserFree(parser);
		benchmark::DoNotOptimize(elements);
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExpatRaw)->Unit(benchmark::kMillisecond);

void BM_ParseToRecords(benchmark::State& state)
{
	const std::string& text = document();
	const uint32_t options = static_cast<uint32_t>(state.range(0));
	for (auto _ : state) {
		zRecord root;
		if (zXML::ParseBuffer(options, &root, text.c_str(), static_cast<int32_t>(text.size())) != 0)
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(root.ChildCount());
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseToRecords)->Arg(zXML::kOptAttributes)
	->Arg(zXML::kOptAttributes | zXML::kOptText | zXML::kOptTrimText)->Unit(benchmark::kMillisecond);

void BM_WriteRecords(benchmark::State& state)
{
	zRecord root;
	if (zXML::ParseBuffer(zXML::kOptAttributes, &root, document().c_str(), -1) != 0) {
		state.SkipWithError("parse failed");
		return;
	}
	const uint32_t options = static_cast<uint32_t>(state.range(0));
	int64_t bytes = 0;
	for (auto _ : state) {
		zBuffer buffer;
		if (zXML::RecordToBuffer(&buffer, &root, options, false, true) != 0)
			state.SkipWithError("write failed");
		bytes += buffer.Length();
	}
	state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteRecords)->Arg(zXML::kOptAttributes)
	->Arg(zXML::kOptAttributes | zXML::kOptText | zXML::kOptIndent)->Unit(benchmark::kMillisecond);

}  // namespace
