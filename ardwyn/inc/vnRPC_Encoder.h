#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "cHttpHandlerRPC.h"
#include "zBuffer.h"

// The bytes of one encoded image, handed to the HTTP server as a reply
// part. Reference counted (starts at 1); the server releases it after
// sending.
class vnEncoderBuffer : public cBuffer {
public:
	const void* Data() const override { return fBytes.Data(); }
	int32_t Size() const override { return int32_t(fBytes.Length()); }

	// For the encoder, which writes straight into the block and reuses it
	// from frame to frame.
	zBuffer& EncoderBytes() { return fBytes; }

private:
	zBuffer fBytes;
};

// Compresses frames of one geometry into JPEG files (JFIF). The image rows
// follow the frame's memory order: the JPEG's top row is the frame's first
// row in memory. One thread at a time per encoder.
class vnRPC_Encoder {
public:
	static constexpr uint32_t kQualityLow = 'low.';
	static constexpr uint32_t kQualityNormal = 'norm';
	static constexpr uint32_t kQualityHigh = 'high';

	// Never null. Frames are width × height pixels of 4 bytes (B, G, R, A),
	// rowBytes apart. An impossible geometry gives an encoder whose every
	// EncodeJPEG fails.
	static std::unique_ptr<vnRPC_Encoder> Factory(int32_t width, int32_t height, int32_t rowBytes);
	// "low" and "high" (any case) name their qualities; anything else,
	// null included, is normal.
	static uint32_t QualityFromString(const char* text);

	virtual ~vnRPC_Encoder() = default;

	// A new empty output buffer, owned by the caller (Release).
	virtual vnEncoderBuffer* NewBuffer() = 0;
	// Compresses the frame (byteCount bytes at pixels) into out. 0, or -1
	// with out emptied: a failed encode never leaves an older image behind.
	virtual int32_t EncodeJPEG(vnEncoderBuffer& out, const void* pixels, int64_t byteCount, uint32_t quality) = 0;
};

// Makes the encoder for one frame geometry; vnRPC_Encoder::Factory unless a
// test puts an encoder of its own in its place.
using vnEncoderFactory = std::function<std::unique_ptr<vnRPC_Encoder>(int32_t width, int32_t height, int32_t rowBytes)>;
