// One movie-format test plug-in, named by MO_TEST_NAME, with the format
// MO_TEST_FORMAT_NAME and ID MO_TEST_FORMAT_ID. It opens the paths that
// end in MO_TEST_EXTENSION as a movie of two tracks, fails with -1 on
// those ending in MO_TEST_FAILS_ON (when defined) and declines the rest.
// MO_TEST_LISTED says whether it is listed; MO_TEST_THREAD_HOOK adds the
// thread-usage hook. MO_TEST_ENCODERS makes it produce every encoder
// record (one with no output type); MO_TEST_EXPORT_GUI makes its movies
// answer "moXIExportGUI", each call noted by its name, and its default
// destination a network output whose URL names the mode and the format;
// MO_TEST_EXPORT_PAGE gives it a preset page as well: a view named after
// the format holding the text field "page_bitrate", which shows the
// preset's "bitrate", and a glass of the page. Building a page notes the
// flags it was asked with ("GetRukViewInterface 14").
// It gives a destination page too: a view named "<format>_destination"
// in the host's container, holding the text field "dest_url", which shows
// the output's URL and is read back into it, and the view
// "flash_rtmp_address", titled with the URL.
// MO_TEST_WRITER makes its movies write: a stream per enabled track,
// outputs started and stopped as noted ("start 7", "stop 7" by unique
// id, "begin", "finish"); an output whose URL holds "fail" fails with -1;
// one whose URL holds "gate" prepares (as a connect would, without the
// movie's lock) by passing the program's gate, and fails with -1 when its
// preparation was cancelled meanwhile ("cancel 7" is noted). Its
// destinations are described by their URL.
// MO_TEST_SERVICE_MODULE makes it the streaming service's publishing
// module as well: it notes the service output it starts ("service <XML of
// the output record>") and every module call ("call <XML of the call>"),
// answering that it took the call; after the start ("start") and after
// each call ("call record start" and so on) it posts the notices that the
// program scripts through moTestProbe_Notices to the observer the output
// names ("fms_callback_observerID"), under the output's callback code.
#include <atomic>
#include <cstring>
#include <string>

#include "jigPlugin.h"
#include "moBaseWriteMovie.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "moTestProbe.h"
#include "xCUnknown.h"
#include "zErrors.h"
#include "zString.h"
#ifdef MO_TEST_SERVICE_MODULE
#include <mutex>
#include <sstream>

#include "moServiceOutputKeys.h"
#include "zBuffer.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"
#endif
#ifdef MO_TEST_EXPORT_PAGE
#include "eGlass.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "zRecord.h"
#endif

namespace {

bool ends_with(const char* path, const char* end)
{
	const size_t length = std::strlen(path);
	const size_t endLength = std::strlen(end);
	return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
}

#ifdef MO_TEST_EXPORT_PAGE
constexpr const char* kBitrateField = "page_bitrate";
constexpr const char* kBitrate = "bitrate";
constexpr const char* kURLField = "dest_url";
constexpr const char* kAddressView = "flash_rtmp_address";

// The page's glass: it only says when the window embeds it.
class PageGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override { moTestProbe_Note(MO_TEST_NAME, "page embedded"); }
};
#endif

#ifdef MO_TEST_EXPORT_GUI
// The export settings of the format: every call is noted.
class ExportSettings : public moXIExportGUI {
protected:
	static int32_t noted(const char* call, int32_t result)
	{
		moTestProbe_Note(MO_TEST_NAME, call);
		return result;
	}

public:
	void DestinationEncoderPresetChanged() override { noted("DestinationEncoderPresetChanged", 0); }
	bool HasDestinationGUI() override { return noted("HasDestinationGUI", 0) == 0; }
#ifdef MO_TEST_EXPORT_PAGE
	int32_t GetDestinationGUI(ePhoenix&, ePurse& purse, eView& container, moExportGUIHelperFunctions&, int32_t mode,
		const char*, eGlass** out) override
	{
		moTestProbe_Note(MO_TEST_NAME, ("GetDestinationGUI " + std::to_string(mode)).c_str());
		fDestinationView = new eView(purse);
		fDestinationView->SetName(MO_TEST_FORMAT_NAME "_destination");
		for (const char* name : {kURLField, kAddressView}) {
			auto* field = new eView(purse);
			field->SetName(name);
			fDestinationView->AddChildView(field);
		}
		fDestinationGlass = new PageGlass(purse);
		fDestinationGlass->LockWrite();
		container.AddChildView(fDestinationView);
		fDestinationView->AttachToWindow();
		fDestinationGlass->UnlockWrite();
		*out = fDestinationGlass;
		return 0;
	}
	// The output shown, its URL as the field has it.
	int32_t GetDestinationSettings(zRecord& out) override
	{
		if (fDestinationView == nullptr)
			return zerr_failed;
		out.Copy(fDestination, true, true);
		fDestinationGlass->LockRead();
		moOutputAccessor(out).SetURL(fDestinationView->ChildByName(kURLField, true)->AsCString(kRukText, ""));
		fDestinationGlass->UnlockRead();
		return noted("GetDestinationSettings", 0);
	}
	int32_t ChangeDestinationSettings(const zRecord& settings) override
	{
		if (fDestinationView == nullptr)
			return zerr_failed;
		fDestination.MakeEmpty();
		fDestination.Copy(settings, true, true);
		const char* url = moOutputAccessor(settings).URL() != nullptr ? moOutputAccessor(settings).URL() : "";
		fDestinationGlass->LockWrite();
		fDestinationView->ChildByName(kURLField, true)->SetCString(kRukText, url, kNotifyNever);
		fDestinationView->ChildByName(kAddressView, true)->SetCString('titl', url, kNotifyNever);
		fDestinationGlass->UnlockWrite();
		return noted("ChangeDestinationSettings", 0);
	}
#else
	int32_t GetDestinationGUI(ePhoenix&, ePurse&, eView&, moExportGUIHelperFunctions&, int32_t, const char*,
		eGlass** out) override
	{
		*out = nullptr;
		return noted("GetDestinationGUI", zerr_not_implemented);
	}
	int32_t GetDestinationSettings(zRecord&) override { return noted("GetDestinationSettings", zerr_not_implemented); }
	int32_t ChangeDestinationSettings(const zRecord&) override
	{
		return noted("ChangeDestinationSettings", zerr_not_implemented);
	}
#endif
	int32_t GetDefaultDestinationSettings(zRecord& out, mo_output kind) override
	{
		moOutputAccessor output(out);
		output.SetOutputType(kMoOutputNetworkStream);
		output.SetStreamingTransport(kMoTransportAnnounce);
		output.SetURL(kind == kMoExportModeBroadcast ? "broadcast." MO_TEST_FORMAT_NAME : "record." MO_TEST_FORMAT_NAME);
		return noted("GetDefaultDestinationSettings", 0);
	}
	int32_t GetDestinationSummary(const zRecord&, zString& out, const char* (*)(const char*)) override
	{
		out.SetString(MO_TEST_FORMAT_NAME " destination");
		return noted("GetDestinationSummary", 0);
	}
#ifdef MO_TEST_EXPORT_PAGE
	bool HasRukViewInterface() override { return noted("HasRukViewInterface", 0) == 0; }
	void SetRukViewInterface(eView* view, eGlass* glass) override
	{
		fPage = view;
		fGlass = glass;
		noted("SetRukViewInterface", 0);
	}
	int32_t GetRukViewInterface(const zRecord& preset, int32_t flags, ePhoenix&, ePurse& purse, eView** view,
		eGlass** glass) override
	{
		moTestProbe_Note(MO_TEST_NAME, ("GetRukViewInterface " + std::to_string(flags)).c_str());
		fPage = new eView(purse);
		fPage->SetName(MO_TEST_FORMAT_NAME);
		auto* field = new eView(purse);
		field->SetName(kBitrateField);
		fPage->AddChildView(field);
		fGlass = new PageGlass(purse);
		show(preset);
		*view = fPage;
		*glass = fGlass;
		return 0;
	}
	// The preset shown, its "bitrate" as the field has it.
	int32_t GetRukViewSettings(zRecord& out) override
	{
		if (fPage == nullptr)
			return zerr_failed;
		fGlass->LockRead();
		out.Copy(fPreset, true, false);
		out.SetCString(kBitrate, fPage->ChildByName(kBitrateField, true)->AsCString(kRukText, ""));
		fGlass->UnlockRead();
		out.SetCString("format", MO_TEST_FORMAT_NAME);
		return 0;
	}
	int32_t ChangeRukViewSettings(const zRecord& preset) override
	{
		if (fPage == nullptr)
			return zerr_failed;
		show(preset);
		return noted("ChangeRukViewSettings", 0);
	}

private:
	void show(const zRecord& preset)
	{
		fPreset.MakeEmpty();
		fPreset.Copy(preset, true, false);
		fGlass->LockWrite();
		fPage->ChildByName(kBitrateField, true)->SetCString(kRukText, preset.AsCString(kBitrate, ""), kNotifyNever);
		fGlass->UnlockWrite();
	}

	eView* fPage = nullptr;    // the window's
	eGlass* fGlass = nullptr;  // the window's
	zRecord fPreset;
	eView* fDestinationView = nullptr;    // the window's
	eGlass* fDestinationGlass = nullptr;  // the window's
	zRecord fDestination;
#else
	bool HasRukViewInterface() override { return noted("HasRukViewInterface", 0) == 0; }
	void SetRukViewInterface(eView*, eGlass*) override { noted("SetRukViewInterface", 0); }
	int32_t GetRukViewInterface(const zRecord&, int32_t, ePhoenix&, ePurse&, eView** view, eGlass** glass) override
	{
		*view = nullptr;
		*glass = nullptr;
		return noted("GetRukViewInterface", zerr_not_implemented);
	}
	int32_t GetRukViewSettings(zRecord&) override { return noted("GetRukViewSettings", zerr_not_implemented); }
	int32_t ChangeRukViewSettings(const zRecord&) override
	{
		return noted("ChangeRukViewSettings", zerr_not_implemented);
	}
#endif
};
#else
class ExportSettings {};
#endif

#ifdef MO_TEST_SERVICE_MODULE
std::string xml_of(const zRecord& record)
{
	zBuffer buffer;
	zXML::RecordToBuffer(&buffer, &record, zXML::kOptAttributes, false, false);
	return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

// Where the notices go: the service output's observer and code, as the
// output last started gave them.
class NoticeTarget {
public:
	void Take(const zRecord& output)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fObserver = output.AsInt32(kMoServiceCallbackObserver, 0);
		fWhat = uint32_t(output.AsInt32(kMoServiceCallbackWhat, 0));
	}
	// Posts the notices the program scripts for the event, one a line:
	// "command", or "command key value" with a number in a first child.
	void Post(const char* event)
	{
		const char* script = moTestProbe_Notices != nullptr ? moTestProbe_Notices(MO_TEST_NAME, event) : nullptr;
		int32_t observer = 0;
		uint32_t what = 0;
		{
			std::lock_guard<std::mutex> hold(fLock);
			observer = fObserver;
			what = fWhat;
		}
		if (script == nullptr || observer == 0)
			return;
		std::istringstream lines(script);
		std::string line;
		while (std::getline(lines, line)) {
			std::istringstream words(line);
			std::string command, key;
			int32_t value = 0;
			words >> command >> key >> value;
			auto* notice = new zRecord;
			notice->SetUInt32(kVarWhat, what);
			notice->SetCString("command", command.c_str());
			if (!key.empty()) {
				auto* data = new zRecord;
				data->SetInt32(key.c_str(), value);
				notice->AddChild(data);
			}
			zObserverHandler::PostNotification(observer, notice);
		}
	}

private:
	std::mutex fLock;
	int32_t fObserver = 0;  // guarded by fLock
	uint32_t fWhat = 0;     // guarded by fLock
};

NoticeTarget gNotices;

bool is_service_output(const moOutputAccessor& output)
{
	return output.OutputType() == kMoOutputNetworkStream && output.StreamingTransport() == kMoTransportService;
}
#endif

#ifdef MO_TEST_WRITER
// A write stream that takes every format and counts what it is given.
class WriterStream : public moStream {
public:
	explicit WriterStream(const moMediaRecord& format) : fCreation(format), fCurrent(format) {}
	int64_t Timescale() const override { return fCreation.AsInt64(kMoTimescale, 600); }
	int32_t SetFormat(const moMediaRecord& format) override
	{
		fCurrent.Copy(format, true, false);
		return 0;
	}
	int32_t CanOutputFormat(moMediaRecord&, bool) const override { return 0; }
	int32_t WriteSample(void*, uint32_t, int64_t, uint32_t, int64_t, zRecord&) override { return 0; }
	moMediaRecord* CurrentFormat() override { return &fCurrent; }
	moMediaRecord* CreationFormat() override { return &fCreation; }

private:
	~WriterStream() override = default;
	moMediaRecord fCreation;
	moMediaRecord fCurrent;
};

void note_output(const char* what, const moOutputAccessor& output)
{
	moTestProbe_Note(MO_TEST_NAME, (std::string(what) + " " + std::to_string(output.OutputUniqueID())).c_str());
}

int32_t start_writer_output(const moOutputAccessor& output)
{
#ifdef MO_TEST_SERVICE_MODULE
	if (is_service_output(output) && output.Record() != nullptr) {
		moTestProbe_Note(MO_TEST_NAME, ("service " + xml_of(*output.Record())).c_str());
		gNotices.Take(*output.Record());
		gNotices.Post("start");
		return 0;
	}
#endif
	const char* url = output.URL() != nullptr ? output.URL() : "";
	if (std::strstr(url, "fail") != nullptr) {
		note_output("fail", output);
		return zerr_failed;
	}
	note_output("start", output);
	return 0;
}
#endif

class FormatMovie : public moBaseWriteMovie, public ExportSettings {
public:
	explicit FormatMovie(int32_t tracks) : fTracks(tracks) {}

#ifdef MO_TEST_EXPORT_GUI
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kmoXIExportGUI))
			return GetInterface(static_cast<moXIExportGUI*>(this), out);
		return moBaseWriteMovie::Concrete_QueryInterface(name, out);
	}
	int32_t QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
	int32_t AddRef() override { return Concrete_AddRef(); }
	int32_t Release() override { return Concrete_Release(); }
#endif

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
#ifdef MO_TEST_WRITER
	int32_t CreateWriteStream(moMediaRecord& format, moStream** out) override
	{
		*out = new WriterStream(format);
		return 0;
	}
	int32_t BeginWriting(const zRecord*) override
	{
		moTestProbe_Note(MO_TEST_NAME, "begin");
		return 0;
	}
	int32_t FinishWriting() override
	{
		moTestProbe_Note(MO_TEST_NAME, "finish");
		return 0;
	}
	int32_t PrepareOutput(const moOutputAccessor& output, const zRecord*, zRecord&) override
	{
		const char* url = output.URL() != nullptr ? output.URL() : "";
		if (std::strstr(url, "gate") == nullptr || moTestProbe_Gate == nullptr)
			return 0;
		fCancelled = false;
		fPreparing = true;
		moTestProbe_Gate(MO_TEST_NAME, url);
		fPreparing = false;
		return fCancelled ? zerr_failed : 0;
	}
	void CancelPreparing(const moOutputAccessor& output) override
	{
		if (!fPreparing)
			return;
		fCancelled = true;
		note_output("cancel", output);
	}
	int32_t StartOutput(const moOutputAccessor& output, const zRecord*, zRecord&) override
	{
		return start_writer_output(output);
	}
	int32_t StopOutput(const moOutputAccessor& output, moOutputAccessor&, zRecord&) override
	{
		note_output("stop", output);
		return 0;
	}
#ifdef MO_TEST_SERVICE_MODULE
	// A module call: noted and taken (1); its notices are posted, never
	// waited for, as the real module queues its work.
	int32_t ExecuteRPC(zRecord& request, zRecord&) override
	{
		moTestProbe_Note(MO_TEST_NAME, ("call " + xml_of(request)).c_str());
		std::string event = "call";
		for (const zRecord* child : request.Children()) {
			if (const char* value = child->AsCString("value", nullptr))
				event += std::string(" ") + value;
		}
		gNotices.Post(event.c_str());
		return 1;
	}
#endif
#else
	int32_t StartOutput(const moOutputAccessor&, const zRecord*, zRecord&) override { return 0; }
	int32_t StopOutput(const moOutputAccessor&, moOutputAccessor&, zRecord&) override { return 0; }
#endif

private:
	const int32_t fTracks;
#ifdef MO_TEST_WRITER
	std::atomic<bool> fCancelled{false};
	std::atomic<bool> fPreparing{false};
#endif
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
		const int32_t type = moOutputAccessor(output).OutputType();
#ifdef MO_TEST_SERVICE_MODULE
		if (is_service_output(moOutputAccessor(output)))
			return true;
#endif
#ifdef MO_TEST_ENCODERS
		if (type == 0)
			return true;
#endif
		return type == kMoOutputDiskFile;
	}
	int32_t DescribeSettings(const zRecord&, zString&, const char* (*)(const char*)) override
	{
		return zerr_not_implemented;
	}
	int32_t GetTotalBitRate(const zRecord&, int32_t*) override { return zerr_not_implemented; }
	int32_t DescribeDestination(const moOutputAccessor& output, const char* (*)(const char*), const zRecord*,
		bool, zString& text) override
	{
#ifdef MO_TEST_WRITER
		text.SetString(output.URL() != nullptr ? output.URL() : "");
		return 0;
#else
		(void)output;
		(void)text;
		return zerr_not_implemented;
#endif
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
