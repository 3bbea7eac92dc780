#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class moMediaRecord;
class wiSinkHolder;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct zScaleScratch;

// Turns one captured compressed picture into '2vuy' written straight into
// the buffer the sink hands out: DV in every mode, MJPEG, and the
// uncompressed 4:2:2 layouts webcams give ('2vuy', 'yuvs'), decoded with
// libavcodec and scaled with libswscale to the bounds size at the row
// bytes of the format that comes with the picture.
//
// The codec quality picks the scaler: 256 fast bilinear, 512 bilinear,
// 768 (and anything else) bicubic; a picture decoded at the bounds size
// is converted without the fast scaler. Where the bounds are half the
// coded size and the decoder offers it, libavcodec decodes at half size
// itself (lowres), except 4:1:1 DV, whose colours it does not keep there. The deinterlace flag blends each row with the one above, the
// first with a zero line.
//
// A picture that fails to decode is delivered black and traced once. One
// thread at a time; owned by its session.
class wiDecompressor {
public:
	wiDecompressor();
	~wiDecompressor();
	wiDecompressor(const wiDecompressor&) = delete;
	wiDecompressor& operator=(const wiDecompressor&) = delete;

	// The picture size to deliver, the destination pixel format ('2vuy'
	// only), the sink's buffer size, the time scale of the deliveries,
	// codec quality and deinterlacing. 0, or -22 for a size or format the
	// decompressor cannot make.
	int32_t Initalize(int32_t width, int32_t height, uint32_t pixelFormat, int32_t bufferSize,
		int32_t timescale, int32_t codecQuality, bool deinterlace);
	bool BeenInitalized() const { return fInitialised; }

	// The whole delivery of one picture of codecType ('dvc ' and the other
	// DV types, 'jpeg', 'mjpa', 'dmb1', '2vuy', 'yuvs') coded at
	// codedWidth x codedHeight: PrepareToRecieveTick, decoding into the
	// buffer, TickReceivedToBuffer, all within one delivery of the holder.
	// -22 without data or length, or before Initalize; -1 when the sink
	// refuses or fails, or the format's rows cannot hold the picture; 0
	// otherwise, also when the sink hands out no buffer.
	int32_t DecompressToAction(const void* data, int32_t length, uint32_t codecType,
		int32_t codedWidth, int32_t codedHeight, int64_t time, int32_t position,
		const moMediaRecord& format, wiSinkHolder& sink);
	void Close();

private:
	int32_t open_decoder(uint32_t codecType, int32_t codedWidth, int32_t codedHeight);
	int32_t decode(const void* data, int32_t length, uint32_t codecType, int32_t codedWidth,
		int32_t codedHeight, uint8_t* buffer, int32_t rowBytes);
	int32_t scale(const uint8_t* const planes[], const int strides[], int32_t width,
		int32_t height, int pixelFormat, uint8_t* buffer, int32_t rowBytes);
	int32_t scale_halved_411(uint8_t* buffer, int32_t rowBytes);
	void blend_rows(uint8_t* buffer, int32_t rowBytes) const;
	void fill_black(uint8_t* buffer, int32_t rowBytes) const;

	bool fInitialised = false;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	int32_t fBufferSize = 0;
	int32_t fTimescale = 0;
	int32_t fCodecQuality = 0;
	bool fDeinterlace = false;

	AVCodecContext* fContext = nullptr;
	uint32_t fContextType = 0;   // the codec type fContext decodes
	int32_t fContextLowres = 0;
	AVFrame* fFrame = nullptr;
	AVPacket* fPacket = nullptr;
	SwsContext* fScaler = nullptr;
	std::vector<uint8_t> fHalf;  // a 4:1:1 picture halved into 4:2:2 planes
	std::unique_ptr<zScaleScratch> fScratch;  // what libswscale reads and writes past
	uint32_t fFailures = 0;
};
