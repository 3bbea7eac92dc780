/*
 * Finds movie format plugins and passes file and movie requests to them. LoadAddons must set the
 * plugin manager first; until then lookups fail and CreateFormatIterator answers null. The format
 * searches share walk_formats, whose visitor answers true to end the walk. Interfaces are
 * reference counted: Held drops the reference at the end of a step unless release() hands it on.
 */
#include "moFiles.h"

#include <atomic>
#include <cstring>

#include "jigManager.h"
#include "jigPlugin.h"
#include "moErrors.h"
#include "zErrors.h"

namespace {

std::atomic<jigManager*> gManager{nullptr};  // not owned

// Holds one interface reference for the scope of a walk step.
class Held {
public:
	explicit Held(moXIMovieFile* format) : fFormat(format) {}
	~Held()
	{
		if (fFormat != nullptr)
			fFormat->Release();
	}
	// A copy would release the same reference twice.
	Held(const Held&) = delete;
	Held& operator=(const Held&) = delete;
	moXIMovieFile* operator->() const { return fFormat; }
	moXIMovieFile* release()
	{
		moXIMovieFile* format = fFormat;
		// Leaves the destructor nothing to release; whoever takes the pointer now owns the
		// reference.
		fFormat = nullptr;
		return format;
	}

private:
	moXIMovieFile* fFormat;
};

// Calls visit(format) for each format in the manager's order until it
// answers true. The interface is released after each visit unless the
// visitor took it.
template <typename Visit>
void walk_formats(jigManager& manager, Visit&& visit)
{
	jigIterator plugins(manager, kmoXIMovieFile);
	for (plugins.Init(); !plugins.Done(); plugins.Next()) {
		void* object = nullptr;
		// A plugin that cannot give its interface is passed over and the walk goes on.
		if (plugins.GetInterface(&object) < 0 || object == nullptr)
			continue;
		Held format(static_cast<moXIMovieFile*>(object));
		if (visit(format))
			return;
	}
}

bool same_name(const char* a, const char* b)
{
	// A null name matches nothing, not even another null.
	return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

void moFiles::LoadAddons(jigManager& manager)
{
	gManager.store(&manager);
}

void moFiles::UnloadAddons()
{
	// Clears the pointer and waits for nothing: a call or iterator that already has the manager
	// goes on using it, so those must be finished before the manager is destroyed.
	gManager.store(nullptr);
}

int32_t moFiles::QueryInterface(const char* name, void** out)
{
	if (name == nullptr || out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	jigManager* manager = gManager.load();
	if (manager == nullptr)
		return moerr_no_plugin_manager;
	jigIterator plugins(*manager, name);
	plugins.Init();
	// Asks the first plugin listed for the name; if that one fails, no later one is tried.
	if (plugins.Done() || plugins.GetInterface(out) < 0 || *out == nullptr) {
		*out = nullptr;
		return moerr_no_interface;
	}
	return 0;
}

int32_t moFiles::LoadFile(const char* path, moMovie** out)
{
	if (path == nullptr || out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	jigManager* manager = gManager.load();
	if (manager == nullptr)
		return moerr_no_plugin_manager;
	// This answer survives when no plugin was visited. If the plugins all refuse the file, the
	// caller gets moerr_not_this_format instead.
	int32_t result = moerr_no_format_plugin;
	walk_formats(*manager, [&](Held& format) {
		result = format->LoadFile(path, out);
		// Another error, such as a damaged file of the plugin's own format, ends the search just
		// as success does.
		return result != moerr_not_this_format;
	});
	return result;
}

int32_t moFiles::CreateMovie(moMovie** out, uint32_t formatID)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	jigManager* manager = gManager.load();
	if (manager == nullptr)
		return moerr_no_plugin_manager;
	bool made = false;
	walk_formats(*manager, [&](Held& format) {
		if (format->FormatID() != formatID)
			return false;
		// A failure moves on to the next plugin with the same ID, and the plugin's own error code
		// is dropped.
		made = format->CreateMovie(out) == 0;
		return made;
	});
	return made ? 0 : moerr_format_cannot_create;
}

int32_t moFiles::CreateMovieWithName(moMovie** out, const char* name)
{
	if (name == nullptr)
		return moerr_null_format_name;
	uint32_t formatID = 0;
	if (int32_t err = GetFormatID(name, &formatID); err < 0)
		return err;
	// This is a second walk, by ID, so the movie may come from a different plugin that shares the
	// ID with the named one.
	return CreateMovie(out, formatID);
}

int32_t moFiles::GetFormatID(const char* name, uint32_t* outID)
{
	if (outID == nullptr)
		return zerr_bad_argument;
	*outID = 0;
	if (name == nullptr)
		return moerr_null_format_name;
	jigManager* manager = gManager.load();
	if (manager == nullptr)
		return moerr_no_plugin_manager;
	walk_formats(*manager, [&](Held& format) {
		if (same_name(format->FormatName(), name))
			*outID = format->FormatID();
		// 0 stands for not found, so a matching plugin whose ID is 0 does not end the walk.
		return *outID != 0;
	});
	return *outID != 0 ? 0 : moerr_unknown_format_name;
}

int32_t moFiles::GetMovieFileInterface(const char* name, moXIMovieFile** out)
{
	if (name == nullptr || out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	jigManager* manager = gManager.load();
	if (manager == nullptr)
		return moerr_no_plugin_manager;
	// The match is taken out of Held, so the caller receives its reference and must release it.
	walk_formats(*manager, [&](Held& format) {
		if (!same_name(format->FormatName(), name))
			return false;
		*out = format.release();
		return true;
	});
	return *out != nullptr ? 0 : moerr_no_format_named;
}

bool moFiles::IsOutputSupported(const char* name, const zRecord& output)
{
	moXIMovieFile* found = nullptr;
	if (GetMovieFileInterface(name, &found) < 0)
		return false;
	// Takes over the reference from GetMovieFileInterface and releases it on return.
	Held format(found);
	return format->IsOutputSupported(output);
}

moFormatsIterator* moFiles::CreateFormatIterator()
{
	jigManager* manager = gManager.load();
	if (manager == nullptr)
		return nullptr;
	// The new object owns the inner iterator; the caller ends both with Delete. As in
	// walk_formats, Init comes before the first Done.
	return new moFormatsIterator(new jigIterator(*manager, kmoXIMovieFile));
}

moFormatsIterator::moFormatsIterator(jigIterator* plugins) : fPlugins(plugins)
{
}

moFormatsIterator::~moFormatsIterator()
{
	delete fPlugins;
}

void moFormatsIterator::Init()
{
	if (fPlugins != nullptr)
		fPlugins->Init();
}

bool moFormatsIterator::Done() const
{
	return fPlugins == nullptr || fPlugins->Done();
}

void moFormatsIterator::Next()
{
	if (fPlugins != nullptr)
		fPlugins->Next();
}

int32_t moFormatsIterator::Current(mo_format& format)
{
	if (fPlugins == nullptr)
		return zerr_bad_state;
	void* object = nullptr;
	// Success with a null object is turned into zerr_failed, so 0 means that format was filled in.
	if (int32_t err = fPlugins->GetInterface(&object); err < 0 || object == nullptr)
		return err < 0 ? err : zerr_failed;
	Held movieFile(static_cast<moXIMovieFile*>(object));
	format.format_id = movieFile->FormatID();
	format.format_name = movieFile->FormatName();
	format.listed = movieFile->IsListed();
	return 0;
}

void moFormatsIterator::Delete()
{
	// The object must come from new, as in CreateFormatIterator, and must not be touched
	// afterwards.
	delete this;
}
