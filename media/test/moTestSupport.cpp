/*
 * Redirects the trace into a memory stream while a callback runs; the redirect ends before the
 * stream is read back as text.
 */
#include "moTestSupport.h"

#include "zMemoryStream.h"
#include "zTrace.h"

std::string moTestCaptureTrace(const std::function<void()>& body)
{
	zMemoryStream stream(4096);
	{
		zTraceToFile redirect(nullptr, &stream);
		body();
	}
	uint8_t* bytes = nullptr;
	int64_t size = 0;
	if (stream.ReadAll(&bytes, &size) < 0)
		return {};
	std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
	stream.FreeReadAll(bytes);
	return text;
}
