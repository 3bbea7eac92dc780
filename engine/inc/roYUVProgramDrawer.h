#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "moMediaRecord.h"

class roXIDOutputView_oglmac;
class zGLContext;
class zGLFramebuffer;

// Reads an output view's picture back for recording and streaming outputs:
// packed into '2vuy' or 'yuvs' on the GPU by ARB vertex and fragment
// programs (two pixels per 32-bit texel), or as a flipped RGB copy, top row
// first. A hosted view's backing texture is drawn on the drawer's private
// context (one of the share group) into a framebuffer of its own; a
// hostless view's picture takes the processor path (read, flipped, alpha
// forced to 255). Asynchronous reads go through one pixel buffer object
// per destination buffer, at most kAsyncEntries of them. Besides the size
// Init gives, reads may be made at other sizes (SelectSize), each into a
// framebuffer of its own, so that every output gets the picture drawn at
// its own size rather than scaled again from another output's.
//
// The program files ("yuv.vp", "2vuy_intel.fp", "2vuy.fp", "yuy2.fp")
// are read from the engine's resources (roResources).
//
// Owned by its output view; Init, the reads and Release come from the
// output's media consumer, one at a time, on one thread at a time.
class roYUVProgramDrawer {
public:
	static constexpr int32_t kAsyncEntries = 10;

	// Where the host's picture goes in an output of width x height: the
	// whole output when the aspects agree, else centred with its own
	// aspect (pillars or letterbox bars, black), at an even left edge and
	// width. Any thread.
	struct Fit {
		int32_t x, y, width, height;
	};
	static Fit FitPicture(float sourceWidth, float sourceHeight, int32_t width, int32_t height);

	// The renderer probe: pixel buffer objects are available.
	static bool RendererWantsAsyncReadout();

	roYUVProgramDrawer();
	~roYUVProgramDrawer();
	roYUVProgramDrawer(const roYUVProgramDrawer&) = delete;
	roYUVProgramDrawer& operator=(const roYUVProgramDrawer&) = delete;

	// A hostless view: its picture's texture (shared) and size.
	void BindHostless(GLuint texture, int32_t width, int32_t height);
	// Called on the private context before each read: waits until the
	// view's drawing of the picture is done (its fence).
	void SetPictureWait(std::function<void()> wait);
	// Reads one picture, unused and waited for, so that the GL's first-use
	// work is done before the first frame is read. 0; -1 when YUV is asked
	// without gpu, the programs are unavailable (odd width, files missing
	// or refused), the host has no backing or no context or framebuffer
	// can be made.
	int32_t Init(roXIDOutputView_oglmac* host, const moMediaRecord& format, bool gpu);
	// The size of the reads that follow: the width, height and row bytes
	// of format (its colour space is Init's). 0; -22 for a size not
	// positive, an odd width for YUV or row bytes that do not hold a row
	// in whole 32-bit texels; -29 before Init; -1 when no framebuffer can
	// be made.
	int32_t SelectSize(const moMediaRecord& format);
	// -22 without destination or one shorter than row bytes x rows,
	// before anything is read; -29 with nothing to read from.
	int32_t ReadOutput(void* destination, int32_t length, int32_t* outBytes, bool forceOpaque);
	// -1 for null arguments or a full table; -22 for a buffer shorter than
	// 'mbpr' x rows; -29 without a host. *outIndex names the entry.
	int32_t StartAsyncRead(void* buffer, int32_t length, int32_t* outBytes, int32_t* outIndex);
	// -1 unless index names a used entry holding this buffer with a read
	// pending.
	int32_t FinishAsyncRead(void* buffer, int32_t index);
	void Release();

private:
	// A size reads are drawn at, with the framebuffer it is drawn into.
	struct Target {
		int32_t width = 0;
		int32_t height = 0;
		int32_t rowBytes = 0;
		std::unique_ptr<zGLFramebuffer> framebuffer;
	};
	struct AsyncEntry {
		void* buffer = nullptr;
		GLuint pixelBuffer = 0;
		int32_t pending = 0;
		int64_t bytes = 0;
	};

	int32_t make_private_context();
	int32_t load_programs(uint32_t colourSpace, int32_t width);
	void delete_programs();
	void draw();
	void warm_up();
	void read_into(GLuint pixelBuffer);
	int32_t row_bytes_for(int32_t width, int32_t given) const;
	int32_t add_target(int32_t width, int32_t height, int32_t rowBytes);
	void use_target(const Target& target);
	int32_t row_bytes() const { return fRowBytes; }
	int32_t read_hostless(void* destination, int32_t length, int32_t* outBytes, bool forceOpaque);

	std::function<void()> fWaitForPicture;
	roXIDOutputView_oglmac* fHost = nullptr;  // reference held
	moMediaRecord fFormat;
	int32_t fWidth = 0;   // of the reads: the current target's, or the hostless picture's
	int32_t fHeight = 0;
	int32_t fRowBytes = 0;
	bool fYUV = false;
	GLuint fFragmentProgram = 0;
	GLuint fVertexProgram = 0;
	std::unique_ptr<zGLContext> fContext;  // private, of the share group
	std::vector<Target> fTargets;     // Init's size first
	zGLFramebuffer* fTarget = nullptr;  // the current target's; null before Init
	GLuint fSource = 0;  // the backing's texture, not ours
	GLuint fHostlessTexture = 0;
	GLuint fReadFramebuffer = 0;  // hostless: the view's texture attached
	AsyncEntry fAsync[kAsyncEntries];
	int32_t fAsyncUsed = 0;
};
