#pragma once
#include <cstdint>
#include <memory>

#include "zBuffer.h"
#include "zRefCount.h"

// The bytes of one encoded image, handed to the transport as a reply part.
// Reference counted (starts at 1); the transport releases it after sending.
// FIXME: derives from zRefCount until the HTTP library's reply-part base
// class is in the tree; it will derive from that, keeping Data and Size.
class vnEncoderBuffer : public zRefCount {
public:
	const uint8_t* Data() const { return fBytes.Data(); }
	uint32_t Size() const { return fBytes.Length(); }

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
