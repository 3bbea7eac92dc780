// Frames per second of grabbing a 1920 × 1080 screen and encoding it to
// JPEG, beside ffmpeg's x11grab with its mjpeg encoder on the same Xvfb.
// The screen is painted like a desktop: a gradient background, windows of
// text and a photo-like area.
//
// What each side does, per frame, on one thread:
// - ours: XShm grab of the root window, rows copied bottom-up into the
//   frame, libjpeg-turbo from BGRA with 4:2:0 chroma at the presenter's
//   quality (low 25, normal 50, high 75 on libjpeg's scale);
// - ffmpeg: x11grab (XShm, no cursor) of the same screen, swscale from
//   BGR0 to YUV 4:2:0 on one filter thread, mjpeg on one encoder thread at
//   the fixed quantiser closest to ours (below), written to a file.
// ffmpeg's mjpeg scales one matrix (MPEG-1's intra matrix × q / 8) where
// libjpeg scales its two standard tables, so no q gives ours exactly. Each
// level's q is the one whose picture has the same PSNR as ours on a
// desktop-like 1920 × 1080 picture (ffmpeg's psnr filter, both decoded to
// RGB): low 27.0 dB at q 23, normal 30.8 dB at q 13, high 35.5 dB at q 7.
// The "jpeg_bytes" counters differ more: ffmpeg also builds optimal
// Huffman tables, libjpeg uses the standard ones.
#include "bench_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnRPC_Encoder.h"
#include "vnSnapshot_x11.h"
#include "xRef.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void fill(Display* display, GC gc, uint32_t rgb, int x, int y, int width, int height)
{
	XSetForeground(display, gc, rgb);
	XFillRectangle(display, DefaultRootWindow(display), gc, x, y, unsigned(width), unsigned(height));
}

// A window with a title bar and lines of "words" (dark bars of glyph height).
void paint_text_window(Display* display, GC gc, std::mt19937& random, int x, int y, int width, int height)
{
	fill(display, gc, 0xD8D8D8, x, y, width, 24);
	fill(display, gc, 0xFFFFFF, x, y + 24, width, height - 24);
	for (int line = y + 34; line + 12 < y + height; line += 18) {
		int at = x + 10;
		while (true) {
			int word = 12 + int(random() % 60);
			if (at + word > x + width - 10)
				break;
			fill(display, gc, 0x202020 + (random() % 3) * 0x101010, at, line, word, 11);
			at += word + 7;
		}
	}
}

// Smooth colour with a little noise, like a photograph or a video still.
void paint_photo(Display* display, GC gc, std::mt19937& random, int x0, int y0, int width, int height)
{
	int screen = DefaultScreen(display);
	XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
		nullptr, unsigned(width), unsigned(height), 32, 0);
	image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint32_t noise = random() % 12;
			uint32_t red = (x * 255 / width + noise) & 0xFF;
			uint32_t green = (y * 255 / height + noise) & 0xFF;
			uint32_t blue = ((x + y) * 127 / (width + height) + 64 + noise) & 0xFF;
			XPutPixel(image, x, y, red << 16 | green << 8 | blue);
		}
	}
	XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, x0, y0, unsigned(width), unsigned(height));
	XDestroyImage(image);
}

void paint_desktop(Display* display)
{
	GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
	for (int y = 0; y < kHeight; y += 4)
		fill(display, gc, uint32_t(0x20 + y * 0x60 / kHeight) << 8 | uint32_t(0x60 + y * 0x80 / kHeight), 0, y, kWidth, 4);
	std::mt19937 random(7);
	paint_text_window(display, gc, random, 60, 40, 900, 700);
	paint_text_window(display, gc, random, 1000, 500, 860, 540);
	paint_photo(display, gc, random, 1000, 40, 860, 430);
	fill(display, gc, 0x303030, 0, kHeight - 40, kWidth, 40);
	XFreeGC(display, gc);
	XSync(display, False);
}

// One Xvfb for the whole program, stopped at exit (see bench_desktop.h).
struct DesktopServer {
	DesktopServer()
	{
		if (!server.Start(kWidth, kHeight))
			return;
		display = x11OpenTestDisplay(server.Get());
		if (display)
			paint_desktop(display.get());
	}
	bool IsReady() const { return bool(display); }
	vnBench::Server server;
	x11TestDisplay display;
};

// The three quality levels: ours, and ffmpeg's quantiser for the same level.
struct Level {
	uint32_t quality;
	const char* name;
	int ffmpegQ;
};
const Level kLevels[] = {
	{ vnRPC_Encoder::kQualityLow, "low", 23 },
	{ vnRPC_Encoder::kQualityNormal, "normal", 13 },
	{ vnRPC_Encoder::kQualityHigh, "high", 7 },
};

DesktopServer& desktop()
{
	static DesktopServer sServer;
	return sServer;
}

void BM_GrabAndEncode(benchmark::State& state)
{
	if (!desktop().IsReady()) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const bool encode = state.range(0) >= 0;
	const uint32_t quality = encode ? kLevels[state.range(0)].quality : 0;
	vnFocusManager focus(desktop().server.Name());
	focus.FocusRect()->SetMaximumRect(zRect(0, 0, kWidth - 1, kHeight - 1));
	focus.FocusRect()->SetCurrent(focus.FocusRect()->Presets()[0]);
	vnConfigurableSnapshot source;
	source.AddDevice("Screen", new vnSnapshot_x11(desktop().server.Name(), 0));
	source.SetCurrentDeviceByIndex(0);
	source.SetFocus(&focus);
	if (source.Open() != 0) {
		state.SkipWithError("cannot open the display");
		return;
	}
	std::unique_ptr<vnRPC_Encoder> encoder = vnRPC_Encoder::Factory(kWidth, kHeight, kWidth * 4);
	xRef<vnEncoderBuffer> jpeg(encoder->NewBuffer());
	xRef<vnSnapshotBuffer> frame;
	int64_t jpegBytes = 0;
	for (auto _ : state) {
		if (vnGrabInto(source, frame, zRect(0, 0, 0, 0), nullptr) != 0 || frame->Width() != kWidth) {
			state.SkipWithError("grab failed");
			break;
		}
		if (encode) {
			if (encoder->EncodeJPEG(*jpeg, frame->Data(), frame->Size(), quality) != 0) {
				state.SkipWithError("encode failed");
				break;
			}
			jpegBytes += jpeg->Size();
		}
	}
	state.SetItemsProcessed(state.iterations());
	if (encode && state.iterations() > 0)
		state.counters["jpeg_bytes"] = double(jpegBytes) / double(state.iterations());
	state.SetLabel(encode ? std::string("ours: grab + JPEG 4:2:0, ") + kLevels[state.range(0)].name + ", one thread"
						  : std::string("ours: grab only"));
	source.Close();
}
BENCHMARK(BM_GrabAndEncode)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds of one ffmpeg run of that many frames at quantiser q, its output
// written to path; -1 when it fails. ffmpeg is run by its argument vector,
// so a run that does not end in time is killed itself.
double run_ffmpeg_seconds(int frames, int q, const std::string& path)
{
	const std::vector<std::string> command = { "ffmpeg", "-nostdin", "-loglevel", "error", "-y",
		"-filter_threads", "1", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "1000",
		"-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", desktop().server.Name(),
		"-frames:v", std::to_string(frames), "-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-q:v", std::to_string(q),
		"-threads", "1", "-f", "mjpeg", path };
	auto start = std::chrono::steady_clock::now();
	if (!x11RunProgram(command))
		return -1;
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ffmpeg's start-up is taken out by timing a short and a long run: the
// difference is the time of the extra frames alone. ffmpeg paces x11grab
// to its frame rate, so it is asked for far more than it can do.
void BM_FFmpegX11GrabMjpeg(benchmark::State& state)
{
	if (!desktop().IsReady()) {
		state.SkipWithError("no Xvfb");
		return;
	}
	constexpr int kShort = 10;
	constexpr int kLong = 110;
	const Level& level = kLevels[state.range(0)];
	char folder[] = "/tmp/bench_grab_encode.XXXXXX";
	if (mkdtemp(folder) == nullptr) {
		state.SkipWithError("no temporary folder");
		return;
	}
	const std::string path = std::string(folder) + "/frames.mjpeg";
	double bytesPerFrame = 0;
	for (auto _ : state) {
		double shortRun = run_ffmpeg_seconds(kShort, level.ffmpegQ, path);
		double longRun = run_ffmpeg_seconds(kLong, level.ffmpegQ, path);
		if (shortRun < 0 || longRun < 0) {
			state.SkipWithError("ffmpeg failed");
			break;
		}
		std::error_code error;
		bytesPerFrame = double(std::filesystem::file_size(path, error)) / kLong;
		state.SetIterationTime((longRun - shortRun) / (kLong - kShort));
	}
	std::filesystem::remove_all(folder);
	state.SetItemsProcessed(state.iterations());
	state.counters["jpeg_bytes"] = bytesPerFrame;
	state.SetLabel(std::string("ffmpeg: x11grab + mjpeg 4:2:0, ") + level.name + " (q " + std::to_string(level.ffmpegQ)
		+ "), one thread");
}
BENCHMARK(BM_FFmpegX11GrabMjpeg)->DenseRange(0, 2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
