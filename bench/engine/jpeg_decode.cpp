// Decoding the presenter's JPEG parts: one full 1920 x 1080 screen, and 64
// parts of 128 x 128 into a strided 1024 x 1024 picture, as BGRA and as
// '2vuy'. The pictures are written to $TMPDIR/vantrel_jpeg (full.jpg,
// part.jpg) so that tjbench can decode the same files:
//   tjbench full.jpg -bgra -benchtime 3
//   tjbench full.jpg -yuv -benchtime 3
// One thread on each side; tjbench times tjDecompress2 into a packed
// buffer, these time roJPEGDecoder::Decode into the kept picture. The
// anchor for '2vuy' is the "Decomp to YUV" line of the second: decoding
// to planes only, where ours also packs the planes into '2vuy' words.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "roJPEGDecoder.h"

namespace {

// A desktop-like picture: flat areas, gradients and some fine text-like
// detail, so that the entropy decoding has realistic work.
std::vector<uint8_t> MakeRGB(int width, int height)
{
	std::vector<uint8_t> rgb(size_t(width) * height * 3);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
			const bool text = (y / 14) % 3 == 1 && ((x * 7 + y * 3) % 11) < 4 && x % 400 < 300;
			p[0] = text ? 20 : uint8_t(200 + 40 * std::sin(x / 300.0));
			p[1] = text ? 20 : uint8_t(180 + (y * 60) / height);
			p[2] = text ? 30 : uint8_t(220 - (x * 50) / width);
		}
	}
	return rgb;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& rgb, int width, int height)
{
	tjhandle handle = tjInitCompress();
	unsigned char* out = nullptr;
	unsigned long size = 0;
	tjCompress2(handle, rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
	std::vector<uint8_t> jpeg(out, out + size);
	tjFree(out);
	tjDestroy(handle);
	return jpeg;
}

void Save(const std::vector<uint8_t>& jpeg, const char* name)
{
	const char* tmp = getenv("TMPDIR");
	const std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/vantrel_jpeg";
	std::system(("mkdir -p " + dir).c_str());
	if (FILE* f = fopen((dir + "/" + name).c_str(), "wb")) {
		fwrite(jpeg.data(), 1, jpeg.size(), f);
		fclose(f);
	}
}

const std::vector<uint8_t>& FullJPEG()
{
	static const std::vector<uint8_t> jpeg = [] {
		auto j = Compress(MakeRGB(1920, 1080), 1920, 1080);
		Save(j, "full.jpg");
		return j;
	}();
	return jpeg;
}

const std::vector<uint8_t>& PartJPEG()
{
	static const std::vector<uint8_t> jpeg = [] {
		const std::vector<uint8_t> full = MakeRGB(1920, 1080);
		std::vector<uint8_t> part(128 * 128 * 3);
		for (int y = 0; y < 128; y++)
			std::copy_n(&full[(size_t(y + 300) * 1920 + 200) * 3], 128 * 3, &part[size_t(y) * 128 * 3]);
		auto j = Compress(part, 128, 128);
		Save(j, "part.jpg");
		return j;
	}();
	return jpeg;
}

void BM_DecodeFull(benchmark::State& state, uint32_t format)
{
	const std::vector<uint8_t>& jpeg = FullJPEG();
	const int32_t pixelBytes = format == '2vuy' ? 2 : 4;
	std::vector<uint8_t> picture(size_t(1920) * 1080 * pixelBytes);
	std::unique_ptr<roJPEGDecoder> decoder(roJPEGDecoder_Create());
	for (auto _ : state) {
		if (decoder->Decode(picture.data(), 1920, 1080, 1920 * pixelBytes, format, jpeg.data(),
				int32_t(jpeg.size())) != 0)
			state.SkipWithError("decode failed");
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(state.iterations() * int64_t(1920) * 1080 * pixelBytes);
}

void BM_Decode64Parts(benchmark::State& state, uint32_t format)
{
	const std::vector<uint8_t>& jpeg = PartJPEG();
	const int32_t pixelBytes = format == '2vuy' ? 2 : 4;
	const int32_t rowBytes = 1024 * pixelBytes;
	std::vector<uint8_t> picture(size_t(rowBytes) * 1024);
	std::unique_ptr<roJPEGDecoder> decoder(roJPEGDecoder_Create());
	for (auto _ : state) {
		for (int i = 0; i < 64; i++) {
			uint8_t* at = picture.data() + (i / 8) * 128 * rowBytes + (i % 8) * 128 * pixelBytes;
			if (decoder->Decode(at, 128, 128, rowBytes, format, jpeg.data(), int32_t(jpeg.size())) != 0)
				state.SkipWithError("decode failed");
		}
	}
	state.SetItemsProcessed(state.iterations() * 64);
}

BENCHMARK_CAPTURE(BM_DecodeFull, bgra, uint32_t('rgb '))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeFull, 2vuy, uint32_t('2vuy'))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode64Parts, bgra, uint32_t('rgb '))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode64Parts, 2vuy, uint32_t('2vuy'))->Unit(benchmark::kMillisecond);

}  // namespace
