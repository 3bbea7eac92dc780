// The plug-in's object and its three entry points: the movie format
// "QuickTime" over FFmpeg, reading and writing, its reference movies, and
// FFmpeg's log routed into the trace log. Starting, it finishes the
// recordings left unfinished.
#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

#include "ffExportGUI.h"
#include "ffFormat.h"
#include "ffLog.h"
#include "ffReadMovie.h"
#include "ffRecordingJournal.h"
#include "ffReferenceMovie.h"
#include "ffWriteMovie.h"
#include "jigPlugin.h"
#include "mgQTUtils.h"
#include "moFiles.h"
#include "moUtils.h"
#include "xCUnknown.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

// FFmpeg's warnings and errors, one trace line each, without the user
// information of the URLs FFmpeg names. FFmpeg calls this from any of its
// threads; the trace log takes whole lines from any thread.
void log_to_trace(void* object, int level, const char* format, va_list arguments)
{
	if (level > AV_LOG_WARNING)
		return;
	char line[1024];
	int printPrefix = 0;
	va_list copy;
	va_copy(copy, arguments);
	const int made = av_log_format_line2(nullptr, level, format, copy, line, sizeof line, &printPrefix);
	va_end(copy);
	if (made >= 0)
		ffStatusCatcher::Offer(line);
	printPrefix = 1;
	if (av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix) < 0)
		return;
	zTrace::Default()->TraceNote("ffmpeg: %s", ffRemoveUserInfo(line).c_str());
}

class FormatPlugin : public xCObject<jigXIPluginInfo, moXIMovieFile, ffQuickTimeUtils> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
		if (CompareInterfaceName(name, kmoXIMovieFile))
			return GetInterface(static_cast<moXIMovieFile*>(this), out);
		if (CompareInterfaceName(name, kmoXIQuickTimeUtils))
			return GetInterface(static_cast<moXIQuickTimeUtils*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		*name = "ffmovie";
		*maker = "Vantrel";
		*notice = "Movie files through the FFmpeg libraries";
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

	int32_t LoadFile(const char* path, moMovie** out) override { return ffReadMovie::Load(path, out); }
	int32_t CreateMovie(moMovie** out) override
	{
		if (out == nullptr)
			return zerr_bad_argument;
		*out = new ffWriteMovie;
		return 0;
	}
	bool IsListed() override { return true; }
	bool IsOutputSupported(const zRecord& output) override { return ffWriteMovie::IsOutputSupported(output); }
	int32_t DescribeSettings(const zRecord& encoder, zString& text, const char* (*localize)(const char*)) override
	{
		return moUtils::CreateEncoderSummary(encoder, text, localize);
	}
	int32_t GetTotalBitRate(const zRecord& encoder, int32_t* bitsPerSecond) override
	{
		return mgQTUtils::GetEstimatedBitRate(encoder, bitsPerSecond);
	}
	int32_t DescribeDestination(const moOutputAccessor& output, const char* (*)(const char*), const zRecord*,
		bool, zString& text) override
	{
		return mgQTUtils::GenerateDestinationSummaryString(output, text);
	}
	uint32_t FormatID() override { return kFfFormatID; }
	const char* FormatName() override { return kFfFormatName; }

private:
	~FormatPlugin() override = default;
};

xIUnknown* as_handle(void* object)
{
	return static_cast<xIUnknown*>(object);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Startup(void** object)
{
	av_log_set_callback(log_to_trace);
	// The recordings a studio that died left in fragments are finished
	// as the next one starts.
	ffFinishLeftRecordings(ffRecordingsFolder());
	*object = static_cast<xIUnknown*>(static_cast<jigXIPluginInfo*>(new FormatPlugin));
	return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_QueryInterface(void* object,
	const char* name, void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Shutdown(void* object)
{
	av_log_set_callback(av_log_default_callback);
	ffExportGUI::Unload();
	as_handle(object)->Release();
	return 0;
}
