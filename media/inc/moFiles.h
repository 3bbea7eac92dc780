#pragma once
#include <cstdint>

#include "xIUnknown.h"

class jigIterator;
class jigManager;
class moMovie;
class moOutputAccessor;
class zRecord;
class zString;

// The interface a movie-format plug-in offers: one format of movie files
// or network streams.
class moXIMovieFile : public xIUnknown {
public:
	// 0 with a movie holding one reference for the caller;
	// moerr_not_this_format when the file is not of this format.
	virtual int32_t LoadFile(const char* path, moMovie** out) = 0;
	virtual int32_t CreateMovie(moMovie** out) = 0;  // an empty movie for writing
	virtual bool IsListed() = 0;  // offered in the lists of output formats
	virtual bool IsOutputSupported(const zRecord& output) = 0;
	// For the application's presets and output settings, not used by this
	// library: a one-line summary of an encoder record's settings, its
	// total bit rate, and a text describing an output (encoder may be
	// null). localize turns a localisation key into its text.
	virtual int32_t DescribeSettings(const zRecord& encoder, zString& text,
		const char* (*localize)(const char* key)) = 0;
	virtual int32_t GetTotalBitRate(const zRecord& encoder, int32_t* bitsPerSecond) = 0;
	virtual int32_t DescribeDestination(const moOutputAccessor& output,
		const char* (*localize)(const char* key), const zRecord* encoder, bool extended,
		zString& text) = 0;
	virtual uint32_t FormatID() = 0;       // never 0 for a format found by name
	virtual const char* FormatName() = 0;  // kept alive while the plug-in is loaded
};
constexpr const char* kmoXIMovieFile = "moXIMovieFile";

// The hook a movie-format plug-in may offer to hear which threads use
// media services (moPilt::BeginThreadUsage).
class moXIThreadSafety : public xIUnknown {
public:
	virtual int32_t BeginThreadUsage() = 0;
	virtual int32_t EndThreadUsage() = 0;
};
constexpr const char* kmoXIThreadSafety = "moXIThreadSafety";

// Lists the movie formats: Init, then Current and Next until Done, then
// Delete. One thread.
class moFormatsIterator {
public:
	struct mo_format {
		uint32_t format_id;
		const char* format_name;  // owned by the plug-in
		bool listed;
	};

	explicit moFormatsIterator(jigIterator* plugins);  // takes it
	~moFormatsIterator();
	moFormatsIterator(const moFormatsIterator&) = delete;
	moFormatsIterator& operator=(const moFormatsIterator&) = delete;

	void Init();
	bool Done() const;
	void Next();
	// Describes the current format: 0; the plug-in's negative answer with
	// format untouched when it gives no interface.
	int32_t Current(mo_format& format);
	void Delete();  // deletes the iterator itself

private:
	jigIterator* fPlugins;  // owned
};

// The process's registry of movie formats, over the plug-ins answering
// "moXIMovieFile" in the plug-in manager's order (the manager loads a
// folder sorted by name, so the choice never depends on directory order).
// Nothing is cached: every question walks the plug-ins again. Every call
// made before LoadAddons answers moerr_no_plugin_manager (an iterator:
// null). Safe from any thread once the manager is set; the manager must
// not change afterwards.
class moFiles {
public:
	static void LoadAddons(jigManager& manager);  // kept, not owned
	// Forgets the manager, before its owner deletes it: every call then
	// answers as before LoadAddons.
	static void UnloadAddons();

	// The interface of the first plug-in that offers it, with a reference
	// for the caller; moerr_no_interface when none does.
	static int32_t QueryInterface(const char* name, void** out);
	// Opens the file with the first format that does not decline it: 0;
	// the first real failure of a format; moerr_not_this_format when all
	// declined; moerr_no_format_plugin when no format could be asked.
	static int32_t LoadFile(const char* path, moMovie** out);
	// An empty movie of the format: 0; moerr_format_cannot_create when no
	// format of that ID made one.
	static int32_t CreateMovie(moMovie** out, uint32_t formatID);
	// moerr_null_format_name for a null name; else the first failure of
	// GetFormatID and CreateMovie.
	static int32_t CreateMovieWithName(moMovie** out, const char* name);
	// The ID of the format named so: 0; moerr_unknown_format_name.
	static int32_t GetFormatID(const char* name, uint32_t* outID);
	// The interface of the format named so, with a reference for the
	// caller: 0; moerr_no_format_named.
	static int32_t GetMovieFileInterface(const char* name, moXIMovieFile** out);
	// Whether the format named so can serve the output record.
	static bool IsOutputSupported(const char* name, const zRecord& output);
	// A new iterator over the formats; null before LoadAddons.
	static moFormatsIterator* CreateFormatIterator();
};
