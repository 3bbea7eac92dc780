#pragma once
#include <cstdint>

#include "moOutputAccessor.h"
#include "xCUnknown.h"
#include "xIUnknown.h"

class moMediaRecord;
class moStream;
class moStreamBuffer;
class moStreamBufferGroup;
class zRecord;
class zString;

// Kinds of moMovie::UpdateOutput.
enum mo_output_update : int32_t {
	kMoOutputAdd = 1,     // add and start an output
	kMoOutputRemove = 2,  // stop and remove it
	kMoOutputEnable = 3,  // change whether it is enabled
};

// What a format tells of its writing; filled by the format, shown by the
// application's statistics display.
struct mo_perf_stats {
	int64_t samples_written = 0;
	int64_t samples_dropped = 0;
	int64_t bytes_written = 0;
};

// What a stream tells of its output so far. flags holds
// kMoStatisticsHasBitRate when bit_rate is measured.
struct mo_output_statistics {
	int64_t bytes_sent = 0;
	int32_t connections = 0;
	int32_t reconnects = 0;
	uint32_t flags = 0;
	int32_t bit_rate = 0;  // bits per second
};
constexpr uint32_t kMoStatisticsHasBitRate = 2;

// One movie file or network destination of some movie format, with one
// stream per track. Movies come from movie-format plug-ins (moFiles); the
// base answers zerr_not_implemented for what a format must supply.
// Reference counted: made with one reference, deleted by the last Release.
class moMovie : public xCUnknown {
public:
	moMovie() = default;

	virtual int32_t CreateStreams(const zRecord& tracks);
	virtual int32_t GetWriteStreamForType(uint32_t type, moStream** out);
	virtual int32_t CreateWriteStream(moMediaRecord& format, moStream** out);
	virtual int32_t CreateReadStream(uint32_t index, moStream** out);
	virtual int32_t CreateDiskFile(const char* path);
	virtual int32_t ExecuteRPC(zRecord& request, zRecord& reply);  // 0
	virtual int32_t BeginWritingFromDestination(const zRecord& destination,
		const zRecord* settings, zRecord& result);
	virtual int32_t UpdateOutput(const moOutputAccessor& output, const zRecord* settings,
		zRecord& result, mo_output_update kind);
	virtual bool IsOutputActive(int32_t type);  // false
	virtual int32_t BeginWriting(const zRecord* settings);
	virtual int32_t FinishWriting();
	virtual int32_t TrackCount() = 0;
	// Fills format with the media record of the track at index.
	virtual void GetTrackFormat(int32_t index, moMediaRecord* format) = 0;
	virtual uint32_t FormatID() = 0;
	virtual const char* FormatName() = 0;
	// A value the movie-file renderer gives after making its track
	// readers; its meaning belongs to the format.
	virtual void SetOption(int32_t option) = 0;
	// Writes what the movie is into a source's description record (the
	// file's address and its counts of video, audio and still-image
	// tracks); its keys belong to the format. The base: zerr_not_implemented.
	virtual int32_t Describe(zRecord& record);
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();

	// The XML description of the tracks: record tagged "movie" with
	// "format_name", "format_id" and one child tagged "track" per track,
	// in order. moerr_no_tracks for a movie without tracks.
	int32_t ArchiveTracksToRecord(zRecord& record);

protected:
	~moMovie() override = default;
};

// One track of a movie, read or written. The base answers
// zerr_not_implemented (or 0 for the plain queries) for what a format
// must supply. Reference counted like moMovie.
class moStream : public xCUnknown {
public:
	moStream() = default;

	virtual int64_t Timescale() const { return 0; }
	virtual int64_t Duration() const { return 0; }
	virtual int64_t CurrentTime() const { return 0; }
	virtual int64_t CurrentSample() const { return 0; }
	virtual int64_t SampleForTime(int64_t) const { return 0; }
	virtual int32_t ID() const { return 0; }
	virtual int32_t SetFormat(const moMediaRecord& format);
	virtual int32_t SeekToTime(int64_t time);
	virtual void Sleep() {}
	virtual void Wake() {}
	virtual int32_t GetNextSampleTime(int64_t time, int64_t* next);
	virtual int32_t ReadSample(void* destination, uint32_t size, uint32_t* received, int32_t flags);
	virtual int32_t InitalizeWritingWithGroup(moStreamBufferGroup& group);  // 0
	// Writes size bytes of samples (count of them, lasting duration) at
	// time, with a record of extras the format may read.
	virtual int32_t WriteSample(void* data, uint32_t size, int64_t time, uint32_t count,
		int64_t duration, zRecord& extra);
	// Writes the whole buffer through the raw WriteSample, then releases
	// the writing reference the caller added for this stream (the last
	// release gives the buffer back to its group). The raw write's result.
	virtual int32_t WriteSample(moStreamBuffer& buffer, int64_t time, zRecord& extra);
	// Count 1 and flag true, each where asked; 0.
	virtual int32_t GetInFlightWriteBufferCount(int32_t* count, bool* flag);
	virtual moMediaRecord* CurrentFormat() = 0;   // set by SetFormat in negotiation
	virtual moMediaRecord* CreationFormat() = 0;  // what the stream was made with; its 'type'
	virtual int32_t SetRawSamples(bool raw);
	virtual int32_t CanOutputFormat(moMediaRecord& format, bool exact) const;
	virtual int32_t GetLastStatistics(mo_perf_stats& stats) const;
	virtual int32_t GetOutputStatistics(mo_output_statistics& stats);
	virtual bool OutputDoesAutoReconnectOnError(int32_t) const { return false; }
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();

	// The unique IDs of the stream's disk-file and network-stream outputs;
	// other kinds read 0 and are not stored.
	int32_t GetOutputUniqueID(int32_t type) const;
	void SetOutputUniqueID(int32_t type, int32_t id);

protected:
	~moStream() override = default;

private:
	int32_t fNetworkOutputID = 0;
	int32_t fDiskOutputID = 0;
};

// The markers of a stream (a movie's chapters), which a read stream may
// answer through QueryInterface. The receiver releases it after use.
class moXIStreamMarkers : public xIUnknown {
public:
	virtual int32_t MarkerCount() = 0;
	// Start and end of the marker at index, in units of timescale per
	// second: 0; zerr_bad_argument for an index out of range, the outs
	// untouched.
	virtual int32_t GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale) = 0;
};
constexpr const char* kmoXIStreamMarkers = "moXIStreamMarkers";

// The session description of a writing movie's network output, which the
// movie may answer through QueryInterface once the output has begun
// writing (an RTP or RTSP output's SDP). The receiver releases it after use.
class moXINetworkPush : public xIUnknown {
public:
	// The SDP text: 0; zerr_bad_state when no network output with one runs.
	virtual int32_t GetSessionDescription(zString& text) = 0;
};
constexpr const char* kmoXINetworkPush = "moXINetworkPush";

class ePhoenix;
class ePurse;
class eView;
class eGlass;
class moMediaRecord;

// The output window's modes, as GetDefaultDestinationSettings receives them.
constexpr mo_output kMoExportModeBroadcast = mo_output(1);
constexpr mo_output kMoExportModeRecording = mo_output(2);

// The host's helper that an export plug-in's destination settings page
// calls (on the GUI thread) when its settings change or when the operator
// asks for a file beside the stream. Implemented by the application's
// output settings window; the plug-in uses no result but the preset's.
class moExportGUIHelperFunctions {
public:
	virtual ~moExportGUIHelperFunctions() = default;

	virtual void SettingsChanged() = 0;
	virtual int32_t GetEncoderPreset(zRecord& out) = 0;
	virtual int32_t SaveSDPFile(const zRecord& output, const char* path) = 0;
	virtual int32_t SaveRTSPReferenceMovie(const zRecord& output, const char* path) = 0;
	virtual int32_t ShowHelp(const char* book, const char* page) = 0;
	// The name a numbered recording of path writes next, "path without
	// extension_counter.extension": the first from the counter on that names
	// no file; the counter goes past it. 0, or a negative code when every
	// number is taken.
	virtual int32_t NumberedFileName(const char* path, int32_t* counter, zString& out) = 0;
};

// The export settings of a movie format, which a movie of the format may
// answer through QueryInterface: the destination page (where an output
// goes) and the preset page (how it is encoded). Everything on the GUI
// thread; the receiver releases it after use. The pages belong to the
// host window that embeds them.
class moXIExportGUI : public xIUnknown {
public:
	// The destination page rebuilds its texts after the preset changed.
	virtual void DestinationEncoderPresetChanged() = 0;
	virtual bool HasDestinationGUI() = 0;
	// Builds the destination page inside container and gives its glass.
	virtual int32_t GetDestinationGUI(ePhoenix& phoenix, ePurse& purse, eView& container,
		moExportGUIHelperFunctions& helper, int32_t mode, const char* text, eGlass** out) = 0;
	// The default output record for the output window's mode
	// (kMoExportModeBroadcast or kMoExportModeRecording), into out; needs
	// no page.
	virtual int32_t GetDefaultDestinationSettings(zRecord& out, mo_output kind) = 0;
	virtual int32_t GetDestinationSummary(const zRecord& settings, zString& out,
		const char* (*lookup)(const char* key)) = 0;
	virtual int32_t GetDestinationSettings(zRecord& out) = 0;
	virtual int32_t ChangeDestinationSettings(const zRecord& settings) = 0;
	virtual bool HasRukViewInterface() = 0;
	virtual void SetRukViewInterface(eView* view, eGlass* glass) = 0;
	// Builds the preset page for the preset record (flags: 4 a stream
	// preset, 8 a 16:9 one) and gives its view and glass.
	virtual int32_t GetRukViewInterface(const zRecord& preset, int32_t flags, ePhoenix& phoenix,
		ePurse& purse, eView** outView, eGlass** outGlass) = 0;
	virtual int32_t GetRukViewSettings(zRecord& out) = 0;
	virtual int32_t ChangeRukViewSettings(const zRecord& preset) = 0;
};
constexpr const char* kmoXIExportGUI = "moXIExportGUI";

// One stream of a reference movie: its RTSP address and the encoder
// record of its preset (both kept by the caller for the call).
struct mo_reference_stream {
	const char* url;
	const zRecord* encoder;
};

// The utilities of a movie format that writes small movies pointing at
// live streams, asked of the format registry (moFiles::QueryInterface).
// Any thread; the receiver releases it after use.
class moXIQuickTimeUtils : public xIUnknown {
public:
	// A movie file at path that plays the one stream at url, with the
	// annotations (moOutputAnnotations keys; may be null) and the video
	// format (may be null). 0, or the failure with no file left behind.
	virtual int32_t WriteReferenceMovie(const char* path, const char* url, const zRecord* annotations,
		const moMediaRecord* video) = 0;
	// One movie file at path offering every stream of the list. 0;
	// zerr_bad_argument for an empty list; a failure leaves no file.
	virtual int32_t WriteReferenceMovieForList(const char* path, const mo_reference_stream* streams,
		int32_t count) = 0;
};
constexpr const char* kmoXIQuickTimeUtils = "moXIQuickTimeUtils";
