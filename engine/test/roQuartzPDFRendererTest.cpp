#include "roQuartzPDFRenderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roMold.h"
#include "roSourceTestSupport.h"
#include "roTestFormats.h"
#include "xRef.h"
#include "zList.h"
#include "zRecord.h"

namespace {

struct PageSize {
	double width;
	double height;
};

// A PDF of the given pages, each with a tinted ground, bars, a diagonal
// line and a line of text, so that both the placement and the drawing show.
std::string make_pdf(const std::string& name, const std::vector<PageSize>& pages)
{
	const std::string path = roTestTempPath(name);
	cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages[0].width, pages[0].height);
	cairo_t* cr = cairo_create(surface);
	for (size_t i = 0; i < pages.size(); i++) {
		const PageSize& page = pages[i];
		cairo_pdf_surface_set_size(surface, page.width, page.height);
		cairo_set_source_rgb(cr, 0.85, 0.9, 1.0 - 0.05 * double(i % 5));
		cairo_paint(cr);
		cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
		cairo_rectangle(cr, 10, 10, page.width / 3, page.height / 4);
		cairo_fill(cr);
		cairo_set_source_rgb(cr, 0.1, 0.5, 0.1);
		cairo_rectangle(cr, page.width / 2, page.height / 2, page.width / 3, page.height / 3);
		cairo_fill(cr);
		cairo_set_source_rgb(cr, 0, 0, 0);
		cairo_set_line_width(cr, 3);
		cairo_move_to(cr, 0, page.height);
		cairo_line_to(cr, page.width, 0);
		cairo_stroke(cr);
		cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size(cr, 18);
		cairo_move_to(cr, 20, page.height - 20);
		const std::string text = "Page " + std::to_string(i + 1);
		cairo_show_text(cr, text.c_str());
		cairo_show_page(cr);
	}
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
	return path;
}

const std::vector<PageSize> kMixedPages = {{300, 200}, {160, 120}, {400, 300}};

const std::string& mixed_pdf()
{
	static const std::string path = make_pdf("mixed.pdf", kMixedPages);
	return path;
}

const std::string& ten_page_pdf()
{
	static const std::string path = make_pdf("ten.pdf", std::vector<PageSize>(10, PageSize{120, 90}));
	return path;
}

// One pass of the renderer on a thread of its own, as a render thread
// draws. The test program's main thread has run the OpenGL tests, whose
// libraries leave locks the thread sanitizer counts as held; Poppler nests
// enough locks while drawing to overflow that per-thread count.
int32_t render_apart(roRenderer* renderer, roFrameRef* output, roRenderContext* pass)
{
	int32_t result = -1;
	std::thread drawer([&] { result = renderer->render_locked(output, 1, pass); });
	drawer.join();
	return result;
}

xRef<roQuartzPDFRenderer> open_pdf(const std::string& path)
{
	roQuartzPDFRenderer* renderer = nullptr;
	EXPECT_EQ(roQuartzPDFRenderer::Open(path.c_str(), &renderer), 0);
	return xRef<roQuartzPDFRenderer>(renderer);
}

moMediaRecord frame_format(roRenderer* renderer, uint32_t colourSpace)
{
	moMediaRecord format;
	renderer->GetFormat(&format, 0);
	const int32_t width = format.AsInt32(kMoWidth, 0);
	return video_format(width, format.AsInt32(kMoHeight, 0), width * 4 + 64, colourSpace);
}

// How far a page drawn into the frame lies from an outside program's
// picture of it, over the part of the page the frame shows: the mean
// difference per channel and the share of pixels off by more than 64.
struct Difference {
	double mean = 0;
	double farShare = 0;
	int64_t compared = 0;
};

Difference compare_page(roTestSourceFrame& frame, int32_t frameWidth, int32_t frameHeight,
	const roTestRGBPicture& picture)
{
	Difference d;
	int64_t sum = 0;
	int64_t far = 0;
	for (int32_t y = 0; y < frameHeight; y++) {
		// The page's bottom edge sits on the frame's bottom edge.
		const int32_t row = y + picture.height - frameHeight;
		if (row < 0 || row >= picture.height)
			continue;
		for (int32_t x = 0; x < std::min(frameWidth, picture.width); x++) {
			const uint8_t* ours = frame.At(x, y);
			const uint8_t* theirs = picture.At(x, row);
			int32_t worst = 0;
			for (int32_t c = 0; c < 3; c++) {
				const int32_t diff = std::abs(int32_t(ours[2 - c]) - int32_t(theirs[c]));
				sum += diff;
				worst = std::max(worst, diff);
			}
			far += worst > 64;
			d.compared++;
		}
	}
	d.mean = d.compared > 0 ? double(sum) / double(d.compared * 3) : 255;
	d.farShare = d.compared > 0 ? double(far) / double(d.compared) : 1;
	return d;
}

TEST(roQuartzPDFRenderer, PagesMatchOutsideRenderersAtOnePointPerPixel)
{
	xRef<roQuartzPDFRenderer> renderer = open_pdf(mixed_pdf());
	ASSERT_TRUE(renderer);
	moMediaRecord format;
	renderer->GetFormat(&format, 0);
	// The frame is page 1's media box whatever page is drawn.
	ASSERT_EQ(format.AsInt32(kMoWidth, 0), 300);
	ASSERT_EQ(format.AsInt32(kMoHeight, 0), 200);
	ASSERT_EQ(format.AsUInt32(kMoColourSpace, 0), uint32_t('rgb '));

	struct Tool {
		const char* name;
		std::string command;  // %d page, %s output
	};
	for (int32_t page = 1; page <= 3; page++) {
		roTestSourceFrame frame(renderer.Get(), frame_format(renderer.Get(), 'rgb '));
		roRenderContext pass = roTestPass(page - 1);
		ASSERT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
		const std::string base = roTestTempPath("page" + std::to_string(page));
		const std::string k = std::to_string(page);
		const Tool tools[] = {
			{"pdftoppm", "pdftoppm -r 72 -f " + k + " -l " + k + " -singlefile " + mixed_pdf() + " " + base},
			{"mutool", "mutool draw -q -r 72 -o " + base + "-mu.ppm " + mixed_pdf() + " " + k + " 2>/dev/null"},
		};
		const std::string outputs[] = {base + ".ppm", base + "-mu.ppm"};
		for (int32_t t = 0; t < 2; t++) {
			SCOPED_TRACE(std::string(tools[t].name) + " page " + k);
			ASSERT_TRUE(roTestRun(tools[t].command));
			roTestRGBPicture picture;
			ASSERT_TRUE(roTestReadPNM(outputs[t], &picture));
			EXPECT_EQ(picture.width, int32_t(kMixedPages[page - 1].width));
			EXPECT_EQ(picture.height, int32_t(kMixedPages[page - 1].height));
			const Difference d = compare_page(frame, 300, 200, picture);
			EXPECT_GT(d.compared, 15000);
			EXPECT_LT(d.mean, 3.0);
			EXPECT_LT(d.farShare, 0.01);
		}
	}
}

// A one-page PDF written by hand at path, as Cairo's PDF surface cannot turn
// a page or move its media box: a 200 x 150 point media box whose
// lower-left corner is at (left, bottom), turned by rotate degrees. The
// page shows a tinted ground, two blocks in different corners and
// 1-point lines across and down, all on whole points, so that a turn, a
// mirror or a shift of even one pixel shows.
void make_turned_pdf(const std::string& path, int32_t rotate, int32_t left, int32_t bottom)
{
	std::string content = "1 0 0 1 " + std::to_string(left) + " " + std::to_string(bottom) + " cm\n"
		"0.85 0.9 1 rg 0 0 200 150 re f\n"
		"0.8 0.1 0.1 rg 10 100 60 40 re f\n"
		"0.1 0.2 0.8 rg 160 10 30 70 re f\n";
	for (int32_t i = 0; i < 20; i++) {
		content += "0 0 0 rg " + std::to_string(20 + 2 * i) + " 20 1 60 re f\n";
		content += "0 0.5 0 rg 90 " + std::to_string(20 + 2 * i) + " 60 1 re f\n";
	}
	const std::string objects[] = {
		"<< /Type /Catalog /Pages 2 0 R >>",
		"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
		"<< /Type /Page /Parent 2 0 R /MediaBox [" + std::to_string(left) + " " + std::to_string(bottom) + " " +
			std::to_string(left + 200) + " " + std::to_string(bottom + 150) + "] /Rotate " +
			std::to_string(rotate) + " /Contents 4 0 R >>",
		"<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
	};
	std::string file = "%PDF-1.4\n";
	std::vector<size_t> offsets;
	for (size_t i = 0; i < std::size(objects); i++) {
		offsets.push_back(file.size());
		file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
	}
	const size_t xref = file.size();
	file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
	for (size_t offset : offsets) {
		char entry[24];
		snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
		file += entry;
	}
	file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
		std::to_string(xref) + "\n%%EOF\n";
	std::ofstream(path, std::ios::binary) << file;
}

// The peak signal-to-noise ratio of a frame against an outside program's
// picture over their common area, in dB (99 for equal pictures).
double psnr(roTestSourceFrame& frame, int32_t width, int32_t height, const roTestRGBPicture& picture)
{
	double squares = 0;
	int64_t samples = 0;
	for (int32_t y = 0; y < std::min(height, picture.height); y++) {
		for (int32_t x = 0; x < std::min(width, picture.width); x++) {
			for (int32_t c = 0; c < 3; c++) {
				const double d = double(frame.At(x, y)[2 - c]) - double(picture.At(x, y)[c]);
				squares += d * d;
				samples++;
			}
		}
	}
	if (samples == 0)
		return 0;
	if (squares == 0)
		return 99;
	return 10 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

// Turned pages and media boxes away from the origin are drawn as pdftoppm
// draws them, in a frame of the same size.
TEST(roQuartzPDFRenderer, TurnedAndMovedPagesMatchPdftoppm)
{
	struct Case {
		const char* name;
		int32_t rotate;
		int32_t left;
		int32_t bottom;
	};
	const Case kCases[] = {
		{"upright", 0, 0, 0},
		{"turned 90", 90, 0, 0},
		{"turned 180", 180, 0, 0},
		{"turned 270", 270, 0, 0},
		{"media box at 100,50", 0, 100, 50},
		{"media box at -30,40 turned 90", 90, -30, 40},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string base = roTestTempPath("turned" + std::to_string(c.rotate) + "_" +
			std::to_string(c.left) + "_" + std::to_string(c.bottom));
		const std::string pdf = base + ".pdf";
		make_turned_pdf(pdf, c.rotate, c.left, c.bottom);
		ASSERT_TRUE(roTestRun("pdftoppm -r 72 -singlefile " + pdf + " " + base));
		roTestRGBPicture picture;
		ASSERT_TRUE(roTestReadPNM(base + ".ppm", &picture));

		xRef<roQuartzPDFRenderer> renderer = open_pdf(pdf);
		ASSERT_TRUE(renderer);
		moMediaRecord format;
		renderer->GetFormat(&format, 0);
		const int32_t width = format.AsInt32(kMoWidth, 0);
		const int32_t height = format.AsInt32(kMoHeight, 0);
		EXPECT_EQ(width, picture.width);
		EXPECT_EQ(height, picture.height);
		roTestSourceFrame frame(renderer.Get(), frame_format(renderer.Get(), 'rgb '));
		roRenderContext pass = roTestPass(0);
		ASSERT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
		EXPECT_GT(psnr(frame, width, height, picture), 30.0);
	}
}

TEST(roQuartzPDFRenderer, SmallerPageLeavesBackgroundAboveAndRight)
{
	xRef<roQuartzPDFRenderer> renderer = open_pdf(mixed_pdf());
	ASSERT_TRUE(renderer);
	struct Case {
		uint32_t space;
		uint8_t background[4];  // B, G, R, A
	};
	const Case kCases[] = {{'rgb ', {255, 255, 255, 255}}, {'rgba', {0, 0, 0, 0}}};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.space);
		roTestSourceFrame frame(renderer.Get(), frame_format(renderer.Get(), c.space));
		memset(frame.Pixels(), 0x5A, size_t(frame.RowBytes()) * 200);
		roRenderContext pass = roTestPass(1);  // page 2: 160 x 120
		ASSERT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
		const struct {
			int32_t x, y;
		} kBackground[] = {{0, 0}, {159, 79}, {160, 199}, {299, 199}, {299, 0}},
		  kPage[] = {{0, 80}, {159, 199}, {100, 150}};
		for (const auto& p : kBackground) {
			const uint8_t* pixel = frame.At(p.x, p.y);
			EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(c.background, c.background + 4))
				<< p.x << "," << p.y;
		}
		for (const auto& p : kPage)
			EXPECT_EQ(frame.At(p.x, p.y)[3], 255) << p.x << "," << p.y;
	}
}

TEST(roQuartzPDFRenderer, PagesAreTimeUnitsAndMarkers)
{
	xRef<roQuartzPDFRenderer> renderer = open_pdf(ten_page_pdf());
	ASSERT_TRUE(renderer);
	EXPECT_EQ(renderer->Timescale(), 1);
	EXPECT_EQ(renderer->Duration(), 10);

	moXIStreamMarkers* markers = nullptr;
	ASSERT_EQ(renderer->QueryInterface(kmoXIStreamMarkers, reinterpret_cast<void**>(&markers)), 0);
	xRef<moXIStreamMarkers> holdMarkers(markers);
	ASSERT_EQ(markers->MarkerCount(), 10);
	for (int32_t i = 0; i < 10; i++) {
		int64_t start = -1, end = -1, step = -1;
		ASSERT_EQ(markers->GetMarker(i, &start, &end, &step), 0);
		EXPECT_EQ(start, i);
		EXPECT_EQ(end, i + 1);
		EXPECT_EQ(step, 1);
	}
	EXPECT_NE(markers->GetMarker(10, nullptr, nullptr, nullptr), 0);

	// Outside the pages only the background is drawn.
	for (int64_t time : {int64_t(10), int64_t(-1), int64_t(1) << 40}) {
		SCOPED_TRACE(time);
		roTestSourceFrame frame(renderer.Get(), frame_format(renderer.Get(), 'rgba'));
		memset(frame.Pixels(), 0x5A, size_t(frame.RowBytes()) * 90);
		roRenderContext pass = roTestPass(time, 77);
		ASSERT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
		for (int32_t y = 0; y < 90; y++)
			for (int32_t x = 0; x < 120; x++)
				ASSERT_EQ(*reinterpret_cast<const uint32_t*>(frame.At(x, y)), 0u) << x << "," << y;
		EXPECT_EQ(renderer->GetMarkTime(1), time);
		EXPECT_EQ(renderer->GetMarkTime(0), 77);
	}

	// The same page into the same frame is drawn once.
	roTestSourceFrame frame(renderer.Get(), frame_format(renderer.Get(), 'rgb '));
	roRenderContext pass = roTestPass(9);
	EXPECT_TRUE(renderer->NeedsRender(&frame.ref, 1, &pass));
	ASSERT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
	EXPECT_FALSE(renderer->NeedsRender(&frame.ref, 1, &pass));
	frame.Pixels()[0] = 1;
	ASSERT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
	EXPECT_EQ(frame.Pixels()[0], 1);
	roRenderContext next = roTestPass(8);
	EXPECT_TRUE(renderer->NeedsRender(&frame.ref, 1, &next));

	// Each user draws through a renderer of its own.
	roRenderer* other = renderer->Acquire();
	ASSERT_NE(other, nullptr);
	EXPECT_NE(other, renderer.Get());
	EXPECT_EQ(other->Duration(), 10);
	other->Release();
}

TEST(roQuartzPDFRenderer, MoldClaimsLowerCasePDFFilesOnly)
{
	xRef<roXIFactoryMold> mold(roQuartzPDFMold_New());
	const std::string bigPage = make_pdf("big.pdf", {{9000, 100}});
	const std::string notPDF = roTestTempPath("text.pdf");
	ASSERT_TRUE(roTestRun("echo plain > " + notPDF));
	struct Case {
		const char* type;  // null: none
		std::string url;   // empty: none
		int32_t result;
		bool handled;
	};
	const Case kCases[] = {
		{"file", mixed_pdf(), 0, true},
		{nullptr, mixed_pdf(), roQuartzPDFRenderer::kErrNoTypeOrURL, false},
		{"file", "", roQuartzPDFRenderer::kErrNoTypeOrURL, false},
		{"File", mixed_pdf(), roQuartzPDFRenderer::kErrNotAPDF, false},
		{"file", "/tmp/x.PDF", roQuartzPDFRenderer::kErrNotAPDF, false},
		{"file", "/tmp/noextension", roQuartzPDFRenderer::kErrNotAPDF, false},
		{"file", notPDF, roQuartzPDFRenderer::kErrCannotOpen, true},
		{"file", roTestTempPath("missing.pdf"), roQuartzPDFRenderer::kErrCannotOpen, true},
		{"file", bigPage, roQuartzPDFRenderer::kErrCannotOpen, true},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.url);
		zRecord source;
		if (c.type != nullptr)
			source.SetCString(kMoType, c.type);
		if (!c.url.empty())
			source.SetCString("url", c.url.c_str());
		zList<roRenderer*> renderers;
		zRecord info;
		bool handled = false;
		EXPECT_EQ(mold->CreateRenderer(&source, &renderers, nullptr, nullptr, nullptr, &handled, &info), c.result);
		EXPECT_EQ(handled, c.handled);
		EXPECT_EQ(renderers.Count(), c.result == 0 ? 1u : 0u);
		if (c.result == 0) {
			EXPECT_EQ(info.AsInt32(kMoVideoTracks, 0), 1);
			EXPECT_EQ(info.AsInt32(kMoStillImageTracks, 0), 1);
			EXPECT_EQ(renderers.ItemAt(0)->Type(), roQuartzPDFRenderer::kType);
		}
		for (uint32_t i = 0; i < renderers.Count(); i++)
			renderers.ItemAt(i)->Release();
	}

	for (int32_t round = 0; round < 2; round++) {
		mold->BeginDescribe();
		zRecord description;
		EXPECT_EQ(mold->Describe(&description), 0);
		EXPECT_STREQ(description.AsCString("name", ""), "quartz pdf renderer");
		EXPECT_STREQ(description.AsCString(kMoType, ""), "file");
		EXPECT_EQ(mold->Describe(&description), roQuartzPDFRenderer::kErrDescribedTwice);
		mold->EndDescribe();
	}
}

}  // namespace

namespace {

// The frame's pixels without the padding at the end of each row, which
// the renderer never writes.
std::vector<uint8_t> pixel_rows(roTestSourceFrame& frame, int32_t width, int32_t height)
{
	std::vector<uint8_t> pixels;
	const uint8_t* data = frame.Pixels();
	for (int32_t y = 0; y < height; y++) {
		const uint8_t* row = data + size_t(y) * size_t(frame.RowBytes());
		pixels.insert(pixels.end(), row, row + size_t(width) * 4);
	}
	return pixels;
}

// Two users' renderers of one document draw on two render threads at once:
// every picture is the one a lone renderer draws.
TEST(roQuartzPDFRenderer, UsersDrawOneDocumentOnTwoThreads)
{
	xRef<roQuartzPDFRenderer> renderer = open_pdf(mixed_pdf());
	ASSERT_TRUE(renderer);
	std::vector<std::vector<uint8_t>> expected;
	for (int64_t page = 0; page < 3; page++) {
		roTestSourceFrame frame(renderer.Get(), frame_format(renderer.Get(), 'rgb '));
		roRenderContext pass = roTestPass(page);
		EXPECT_EQ(render_apart(renderer.Get(), &frame.ref, &pass), 0);
		expected.push_back(pixel_rows(frame, 300, 200));
	}
	std::atomic<int32_t> mismatches{0};
	auto draw = [&](int32_t user) {
		xRef<roRenderer> own(renderer->Acquire());
		roTestSourceFrame frame(own.Get(), frame_format(own.Get(), 'rgb '));
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		for (int32_t i = 0; i < 12 && std::chrono::steady_clock::now() < deadline; i++) {
			const int64_t page = (i + user) % 3;
			roRenderContext pass = roTestPass(page);
			if (own->render_locked(&frame.ref, 1, &pass) != 0 || pixel_rows(frame, 300, 200) != expected[size_t(page)])
				mismatches++;
		}
	};
	std::thread one(draw, 0);
	std::thread other(draw, 1);
	one.join();
	other.join();
	EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
