#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roQuartzPDFRenderer.h"

// Page 1 of two US Letter documents (612 x 792 points) drawn at one point
// per pixel: ours through the PDF source into an engine frame (background
// fill, page drawing, nothing else; "OpenAndDraw" opens the document and
// makes the frame each time as well), beside the outside programs, which
// each start, open the file, draw the page at 72 dpi and write a PNG.
// "blank" runs the same command on an empty page: what start-up, opening
// and writing cost them, to read their drawing time from.

namespace {

const std::string& folder()
{
	static const std::string made = [] {
		std::string path = std::filesystem::temp_directory_path() / ("bench_pdf_" + std::to_string(getpid()));
		std::filesystem::create_directories(path);
		return path;
	}();
	return made;
}

// 70 lines of 10-point text in two fonts: a page of prose.
void draw_text_page(cairo_t* cr)
{
	cairo_set_source_rgb(cr, 0, 0, 0);
	for (int line = 0; line < 70; line++) {
		cairo_select_font_face(cr, line % 7 == 0 ? "DejaVu Serif" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
			line % 7 == 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size(cr, 10);
		cairo_move_to(cr, 40, 30 + line * 10.8);
		cairo_show_text(cr, "The quick brown fox jumps over the lazy dog; pack my box with five dozen "
							"liquor jugs, 0123456789.");
	}
}

// 4,000 filled and stroked curves with translucency and a gradient: a
// dense drawing.
void draw_vector_page(cairo_t* cr)
{
	cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, 612, 792);
	cairo_pattern_add_color_stop_rgb(ground, 0, 0.9, 0.95, 1);
	cairo_pattern_add_color_stop_rgb(ground, 1, 0.7, 0.8, 0.6);
	cairo_set_source(cr, ground);
	cairo_paint(cr);
	cairo_pattern_destroy(ground);
	uint32_t seed = 12345;
	auto next = [&seed] {
		seed = seed * 1664525u + 1013904223u;
		return double(seed >> 8) / double(1u << 24);
	};
	for (int i = 0; i < 4000; i++) {
		const double x = next() * 612, y = next() * 792;
		cairo_move_to(cr, x, y);
		cairo_curve_to(cr, x + next() * 80 - 40, y + next() * 80 - 40, x + next() * 80 - 40, y + next() * 80 - 40,
			x + next() * 60 - 30, y + next() * 60 - 30);
		cairo_close_path(cr);
		cairo_set_source_rgba(cr, next(), next(), next(), 0.6);
		cairo_fill_preserve(cr);
		cairo_set_source_rgb(cr, 0, 0, 0);
		cairo_set_line_width(cr, 0.5 + next());
		cairo_stroke(cr);
	}
}

std::string make_pdf(const char* name, void (*draw)(cairo_t*))
{
	const std::string path = folder() + "/" + name;
	if (std::filesystem::exists(path))
		return path;
	cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
	cairo_t* cr = cairo_create(surface);
	if (draw != nullptr)
		draw(cr);
	cairo_show_page(cr);
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
	return path;
}

std::string document(int64_t which)
{
	switch (which) {
	case 0:
		return make_pdf("text.pdf", draw_text_page);
	case 1:
		return make_pdf("vector.pdf", draw_vector_page);
	default:
		return make_pdf("blank.pdf", nullptr);
	}
}

const char* kNames[] = {"text", "vector", "blank"};

void BM_PDFSource(benchmark::State& state)
{
	roQuartzPDFRenderer* renderer = nullptr;
	if (roQuartzPDFRenderer::Open(document(state.range(0)).c_str(), &renderer) != 0) {
		state.SkipWithError("cannot open the document");
		return;
	}
	moMediaRecord format;
	renderer->GetFormat(&format, 0);
	format.SetInt32(kMoBytesPerRow, format.AsInt32(kMoWidth, 0) * 4);
	auto* group = new roBufferGroup;
	roFrameRef ref;
	ref.format = &format;
	group->BeginPass();
	renderer->GetFrame(group, &format, 1, 0, 1, &ref);
	group->EndPass();
	roRenderContext pass;
	for (auto _ : state) {
		ref.frame->SetTime(-1);  // draw again, as a new frame would
		if (renderer->RenderSource(&ref, 1, &pass) != 0)
			state.SkipWithError("drawing failed");
	}
	state.SetLabel(kNames[state.range(0)]);
	group->Release();
	renderer->Release();
}

// Opening the document and drawing its first page into a new frame each
// time: what an outside program does between its start-up and its PNG.
void BM_PDFSourceOpenAndDraw(benchmark::State& state)
{
	const std::string path = document(state.range(0));
	moMediaRecord format;
	for (auto _ : state) {
		roQuartzPDFRenderer* renderer = nullptr;
		if (roQuartzPDFRenderer::Open(path.c_str(), &renderer) != 0) {
			state.SkipWithError("cannot open the document");
			return;
		}
		renderer->GetFormat(&format, 0);
		auto* group = new roBufferGroup;
		roFrameRef ref;
		ref.format = &format;
		group->BeginPass();
		renderer->GetFrame(group, &format, 1, 0, 1, &ref);
		group->EndPass();
		roRenderContext pass;
		if (renderer->RenderSource(&ref, 1, &pass) != 0)
			state.SkipWithError("drawing failed");
		group->Release();
		renderer->Release();
	}
	state.SetLabel(kNames[state.range(0)]);
}

double children_cpu_ms()
{
	rusage usage{};
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
		double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall time, and in "child_cpu_ms" the processor time the program itself
// took per run, which waits on a loaded machine do not swell.
void run_outside(benchmark::State& state, const std::string& command)
{
	const double before = children_cpu_ms();
	for (auto _ : state) {
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError(("failed: " + command).c_str());
			return;
		}
	}
	state.counters["child_cpu_ms"] = (children_cpu_ms() - before) / double(state.iterations());
	state.SetLabel(kNames[state.range(0)]);
}

void BM_Pdftocairo(benchmark::State& state)
{
	run_outside(state, "pdftocairo -png -r 72 -f 1 -l 1 -singlefile " + document(state.range(0)) + " " + folder() +
			"/cairo");
}

void BM_Mutool(benchmark::State& state)
{
	run_outside(state, "mutool draw -q -r 72 -o " + folder() + "/mu.png " + document(state.range(0)) + " 1 2>/dev/null");
}

}  // namespace

BENCHMARK(BM_PDFSource)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PDFSourceOpenAndDraw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdftocairo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mutool)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
