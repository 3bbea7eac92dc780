// One movie-format test plug-in, named by MO_TEST_NAME, with the format
// MO_TEST_FORMAT_NAME and ID MO_TEST_FORMAT_ID. It opens the paths that
// end in MO_TEST_EXTENSION as a movie of two tracks, fails with -1 on
// those ending in MO_TEST_FAILS_ON (when defined) and declines the rest.
// MO_TEST_LISTED says whether it is listed; MO_TEST_THREAD_HOOK adds the
// thread-usage hook.
#include <cstring>

#include "jigPlugin.h"
#include "moBaseWriteMovie.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "moTestProbe.h"
#include "xCUnknown.h"
#include "zErrors.h"

namespace {

bool ends_with(const char* path, const char* end)
{
	const size_t length = std::strlen(path);
	const size_t endLength = std::strlen(end);
	return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
}

class FormatMovie : public moBaseWriteMovie {
public:
	explicit FormatMovie(int32_t tracks) : fTracks(tracks) {}

	int32_t TrackCount() override { return fTracks; }
	void GetTrackFormat(int32_t index, moMediaRecord* format) override
	{
		format->SetInt32(kMoType, int32_t(index == 0 ? kMoTypeVideo : kMoTypeAudio));
		format->SetInt32(kMoWidth, 640);
		format->SetCString(kMoCodecName, MO_TEST_FORMAT_NAME);
	}
	uint32_t FormatID() override { return MO_TEST_FORMAT_ID; }
	const char* FormatName() override { return MO_TEST_FORMAT_NAME; }
	void SetOption(int32_t) override {}
	int32_t StartOutput(const moOutputAccessor&, const zRecord*, zRecord&) override { return 0; }
	int32_t StopOutput(const moOutputAccessor&, moOutputAccessor&, zRecord&) override { return 0; }

private:
	const int32_t fTracks;
};

class FormatPlugin : public xCObject<jigXIPluginInfo, moXIMovieFile, moXIThreadSafety> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
		if (CompareInterfaceName(name, kmoXIMovieFile))
			return GetInterface(static_cast<moXIMovieFile*>(this), out);
#ifdef MO_TEST_THREAD_HOOK
		if (CompareInterfaceName(name, kmoXIThreadSafety))
			return GetInterface(static_cast<moXIThreadSafety*>(this), out);
#endif
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		*name = MO_TEST_NAME;
		*maker = "Test maker";
		*notice = "Test notice";
		return 0;
	}
	int32_t Version(const char** text, uint32_t* major, uint32_t* minor, uint32_t* patch) override
	{
		*text = "1.0.0";
		*major = 1;
		*minor = 0;
		*patch = 0;
		return 0;
	}

	int32_t LoadFile(const char* path, moMovie** out) override
	{
		*out = nullptr;
		if (ends_with(path, MO_TEST_EXTENSION)) {
			*out = new FormatMovie(2);
			return 0;
		}
#ifdef MO_TEST_FAILS_ON
		if (ends_with(path, MO_TEST_FAILS_ON))
			return zerr_failed;
#endif
		return moerr_not_this_format;
	}
	int32_t CreateMovie(moMovie** out) override
	{
		moTestProbe_Note(MO_TEST_NAME, "create");
		*out = new FormatMovie(0);
		return 0;
	}
	bool IsListed() override { return MO_TEST_LISTED != 0; }
	bool IsOutputSupported(const zRecord& output) override
	{
		return moOutputAccessor(output).OutputType() == kMoOutputDiskFile;
	}
	int32_t DescribeSettings(const zRecord&, zString&, const char* (*)(const char*)) override
	{
		return zerr_not_implemented;
	}
	int32_t GetTotalBitRate(const zRecord&, int32_t*) override { return zerr_not_implemented; }
	int32_t DescribeDestination(const moOutputAccessor&, const char* (*)(const char*), const zRecord*,
		bool, zString&) override
	{
		return zerr_not_implemented;
	}
	uint32_t FormatID() override { return MO_TEST_FORMAT_ID; }
	const char* FormatName() override { return MO_TEST_FORMAT_NAME; }

	int32_t BeginThreadUsage() override
	{
		moTestProbe_Note(MO_TEST_NAME, "begin");
		return 0;
	}
	int32_t EndThreadUsage() override
	{
		moTestProbe_Note(MO_TEST_NAME, "end");
		return 0;
	}

private:
	~FormatPlugin() override = default;
};

xIUnknown* as_handle(void* object)
{
	return static_cast<xIUnknown*>(object);
}

}  // namespace

extern "C" int32_t jigPlugin_Startup(void** object)
{
	*object = static_cast<xIUnknown*>(static_cast<jigXIPluginInfo*>(new FormatPlugin));
	return 0;
}

extern "C" int32_t jigPlugin_QueryInterface(void* object, const char* name, void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

extern "C" int32_t jigPlugin_Shutdown(void* object)
{
	as_handle(object)->Release();
	return 0;
}
