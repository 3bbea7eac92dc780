/*
 * Tests the movie-format registry behind moFiles and moPilt, first in a child process that hands
 * over no plug-ins, then against three test formats loaded from a temporary folder. Events from
 * the formats arrive through the exported moTestProbe_Note and collect in one global list, which
 * tests drain with take_events and compare with the calls they expect. The fixture's setup passes
 * the plug-in manager to the registry with LoadAddons, and the tests built on it depend on that
 * having happened. Movies and interfaces obtained from the registry are released by the test that
 * asked for them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "jigManager.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "moTestProbe.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

std::mutex gProbeLock;
std::vector<std::string> gProbeEvents;  // guarded by gProbeLock

// Swaps the list with an empty one under the lock, so an event is handed out once and the next
// call starts from nothing. The list outlives a test, so a test that checks events calls this
// first to drop what earlier ones left.
std::vector<std::string> take_events()
{
	std::lock_guard<std::mutex> lock(gProbeLock);
	std::vector<std::string> events;
	events.swap(gProbeEvents);
	return events;
}

}  // namespace

// C linkage and default visibility give the function a plain, exported name that a library loaded
// at run time can look up. A note is stored as the two words joined by a space: "ZuluFormat" and
// "create" become "ZuluFormat create". Neither pointer may be null.
extern "C" __attribute__((visibility("default"))) void moTestProbe_Note(const char* plugin,
	const char* event)
{
	std::lock_guard<std::mutex> lock(gProbeLock);
	gProbeEvents.push_back(std::string(plugin) + " " + event);
}

namespace {

// Every registry call before the application hands over its plug-ins, in
// a process of its own: the registry keeps its manager for good.
int registry_before_plugins()
{
	// Counts the mismatches and becomes the child's exit code, because a failed EXPECT in the
	// child would not change that code. The few checks here keep it far below 256, where an exit
	// status would wrap round to 0.
	int wrong = 0;
	auto expect = [&wrong](int32_t result, int32_t wanted) { wrong += result != wanted; };
	moMovie* movie = nullptr;
	void* object = nullptr;
	// Starts at 1 so that the last check can tell that a failing GetFormatID sets it to 0.
	uint32_t id = 1;
	moXIMovieFile* format = nullptr;
	expect(moFiles::LoadFile("x.zulu", &movie), moerr_no_plugin_manager);
	expect(moFiles::CreateMovie(&movie, 'zulu'), moerr_no_plugin_manager);
	expect(moFiles::CreateMovieWithName(&movie, "Zulu"), moerr_no_plugin_manager);
	// A null name is reported as such even with no plug-in manager, so that check has to come
	// before the one for the manager.
	expect(moFiles::CreateMovieWithName(&movie, nullptr), moerr_null_format_name);
	expect(moFiles::GetFormatID("Zulu", &id), moerr_no_plugin_manager);
	expect(moFiles::GetFormatID(nullptr, &id), moerr_null_format_name);
	expect(moFiles::GetMovieFileInterface("Zulu", &format), moerr_no_plugin_manager);
	expect(moFiles::QueryInterface(kmoXIThreadSafety, &object), moerr_no_plugin_manager);
	expect(moPilt::BeginThreadUsage(), moerr_no_plugin_manager);
	expect(moPilt::EndThreadUsage(), moerr_no_plugin_manager);
	zRecord output;
	wrong += moFiles::IsOutputSupported("Zulu", output);
	wrong += moFiles::CreateFormatIterator() != nullptr;
	wrong += movie != nullptr || object != nullptr || format != nullptr || id != 0;
	return wrong;
}

// The DeathTest ending makes googletest run this suite ahead of the ordinary ones.
TEST(moFilesDeathTest, EveryCallBeforeThePlugInsAnswersTheRegistryCode)
{
	// The threadsafe style starts the test program anew for the child instead of only forking, so
	// the child has no manager even if this process has already loaded one.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(std::exit(registry_before_plugins()), testing::ExitedWithCode(0), "");
}

// Copies the test formats into a fresh PlugIns folder, the last name
// first, with an entry that is no plug-in, and hands them to the registry
// as the application does; once per process.
class moFilesTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// Setup can come round again in one process, as with --gtest_repeat; the registry then
		// still has the first manager, so a second one must not be made.
		if (gManager != nullptr)
			return;
		// mkdtemp writes the chosen name over the six X characters, so this must be a writable
		// array and not a pointer to a literal.
		char folder[] = "/tmp/pilt_plugins.XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		gFolder = folder;
		namespace fs = std::filesystem;
		// The files are created in the reverse of name order, so the listing test can't pass just
		// because the formats were found in the order they were made.
		for (const char* name : {"ZuluFormat.so", "NamelessFormat.so", "AlphaFormat.so"})
			fs::copy_file(fs::path(zTestPath("MO_TEST_PLUGIN_DIR")) / name, fs::path(gFolder) / name);
		std::FILE* junk = std::fopen((gFolder + "/Notes.txt").c_str(), "we");
		ASSERT_NE(junk, nullptr);
		std::fputs("not a plug-in\n", junk);
		std::fclose(junk);

		gManager = new jigManager;  // lives as long as the registry keeps it
		ASSERT_EQ(gManager->LoadFromPath(gFolder.c_str()), 0);
		// The folder has four entries; a count of 3 shows that Notes.txt was passed over without
		// making the load fail.
		ASSERT_EQ(gManager->CountPlugins(), 3);
		moFiles::LoadAddons(*gManager);
		std::filesystem::remove_all(gFolder);  // the code stays loaded
	}

	static jigManager* gManager;
	static std::string gFolder;
};

jigManager* moFilesTest::gManager = nullptr;
std::string moFilesTest::gFolder;

TEST_F(moFilesTest, ListsTheFormatsInNameOrder)
{
	moFormatsIterator* formats = moFiles::CreateFormatIterator();
	ASSERT_NE(formats, nullptr);
	std::string listed;
	for (formats->Init(); !formats->Done(); formats->Next()) {
		moFormatsIterator::mo_format format{};
		ASSERT_EQ(formats->Current(format), 0);
		// The sign after a name shows its listed flag. Alpha comes out as "Alpha-": the iterator
		// still visits a format that is not listed, and leaves it to the caller to skip it.
		listed += std::string(format.format_name) + (format.listed ? "+" : "-") + " ";
	}
	formats->Delete();
	EXPECT_EQ(listed, "Alpha- Nameless+ Zulu+ ");
}

struct LoadCase {
	const char* path;
	int32_t result;
	const char* format;  // of the movie made, or null
};

// A format that declines does not end the search. If all decline, as for clip.txt, the answer is
// moerr_not_this_format, but a real failure such as zerr_failed is passed on as it is.
const LoadCase kLoads[] = {
	{"clip.alfa", 0, "Alpha"},
	{"clip.zulu", 0, "Zulu"},           // Alpha and Nameless decline first
	{"clip.broken", zerr_failed, nullptr},  // Zulu's real failure after two declines
	{"clip.txt", moerr_not_this_format, nullptr},
};

TEST_F(moFilesTest, OpensAFileWithTheFirstFormatThatTakesIt)
{
	for (const LoadCase& c : kLoads) {
		SCOPED_TRACE(c.path);
		moMovie* movie = nullptr;
		EXPECT_EQ(moFiles::LoadFile(c.path, &movie), c.result);
		if (c.format == nullptr) {
			EXPECT_EQ(movie, nullptr);
			continue;
		}
		ASSERT_NE(movie, nullptr);
		EXPECT_STREQ(movie->FormatName(), c.format);
		movie->Release();
	}
	moMovie* movie = nullptr;
	EXPECT_EQ(moFiles::LoadFile(nullptr, &movie), zerr_bad_argument);
}

TEST_F(moFilesTest, CreatesMoviesByIDAndByName)
{
	take_events();
	moMovie* movie = nullptr;
	ASSERT_EQ(moFiles::CreateMovie(&movie, 'zulu'), 0);
	EXPECT_EQ(movie->FormatID(), uint32_t('zulu'));
	movie->Release();
	ASSERT_EQ(moFiles::CreateMovieWithName(&movie, "Alpha"), 0);
	EXPECT_STREQ(movie->FormatName(), "Alpha");
	movie->Release();
	// The exact list shows that only the matching format was asked to create: looking for 'zulu'
	// leaves no event from AlphaFormat.
	EXPECT_EQ(take_events(), (std::vector<std::string>{"ZuluFormat create", "AlphaFormat create"}));

	EXPECT_EQ(moFiles::CreateMovie(&movie, 'none'), moerr_format_cannot_create);
	// The variable still held the address of the released Alpha movie, so null here means the
	// failing call cleared it.
	EXPECT_EQ(movie, nullptr);
	EXPECT_EQ(moFiles::CreateMovieWithName(&movie, "Omega"), moerr_unknown_format_name);
	EXPECT_EQ(moFiles::CreateMovieWithName(&movie, nullptr), moerr_null_format_name);
	EXPECT_EQ(moFiles::CreateMovieWithName(&movie, "Nameless"), moerr_unknown_format_name);  // ID 0
	EXPECT_TRUE(take_events().empty());  // no format was asked to create

	uint32_t id = 7;
	EXPECT_EQ(moFiles::GetFormatID("Zulu", &id), 0);
	EXPECT_EQ(id, uint32_t('zulu'));
	EXPECT_EQ(moFiles::GetFormatID("zulu", &id), moerr_unknown_format_name);  // exact bytes
	// The earlier success left the ID of Zulu here, so 0 shows that a failed lookup overwrites the
	// caller's value.
	EXPECT_EQ(id, 0u);
}

TEST_F(moFilesTest, AnswersInterfacesAndOutputSupportByName)
{
	moXIMovieFile* format = nullptr;
	ASSERT_EQ(moFiles::GetMovieFileInterface("Zulu", &format), 0);
	EXPECT_EQ(format->FormatID(), uint32_t('zulu'));
	format->Release();
	// The codes differ from those of GetFormatID for the same mistakes: an unknown name gives
	// moerr_no_format_named, and a null one zerr_bad_argument.
	EXPECT_EQ(moFiles::GetMovieFileInterface("Omega", &format), moerr_no_format_named);
	EXPECT_EQ(moFiles::GetMovieFileInterface(nullptr, &format), zerr_bad_argument);

	zRecord file;
	moOutputAccessor(file).SetOutputType(kMoOutputDiskFile);
	zRecord stream;
	moOutputAccessor(stream).SetOutputType(kMoOutputNetworkStream);
	EXPECT_TRUE(moFiles::IsOutputSupported("Alpha", file));
	EXPECT_FALSE(moFiles::IsOutputSupported("Alpha", stream));
	// An unknown format name answers false, just like a format that refuses the output, so the
	// caller can't tell the two apart.
	EXPECT_FALSE(moFiles::IsOutputSupported("Omega", file));

	void* object = nullptr;
	EXPECT_EQ(moFiles::QueryInterface("moXINothing", &object), moerr_no_interface);
	EXPECT_EQ(object, nullptr);
}

TEST_F(moFilesTest, ThreadUsageReachesTheFormatOfferingTheHook)
{
	take_events();
	EXPECT_EQ(moPilt::BeginThreadUsage(), 0);
	EXPECT_EQ(moPilt::EndThreadUsage(), 0);
	// Three formats are loaded but one pair of events arrives, and both calls return 0: a format
	// without the hook is skipped and is no error.
	EXPECT_EQ(take_events(), (std::vector<std::string>{"ZuluFormat begin", "ZuluFormat end"}));
}

TEST_F(moFilesTest, LoadedMovieDescribesItsTracks)
{
	moMovie* movie = nullptr;
	ASSERT_EQ(moFiles::LoadFile("clip.zulu", &movie), 0);
	zRecord description;
	ASSERT_EQ(movie->ArchiveTracksToRecord(description), 0);
	// The movie is released before the record is read, so the description must hold its own data
	// and not lean on the movie.
	movie->Release();
	EXPECT_STREQ(description.AsCString(kVarXMLTag, nullptr), "movie");
	EXPECT_STREQ(description.AsCString("format_name", nullptr), "Zulu");
	EXPECT_EQ(description.AsInt32("format_id", 0), int32_t('zulu'));
	ASSERT_EQ(description.ChildCount(), 2);
	EXPECT_STREQ(description.Child(0)->AsCString(kVarXMLTag, nullptr), "track");
	EXPECT_EQ(description.Child(0)->AsInt32(kMoType, 0), int32_t(kMoTypeVideo));
	EXPECT_EQ(description.Child(1)->AsInt32(kMoType, 0), int32_t(kMoTypeAudio));

	// A movie that was created and not loaded from a file has no tracks here, which is reported as
	// an error and not as an empty description.
	ASSERT_EQ(moFiles::CreateMovie(&movie, 'alfa'), 0);
	EXPECT_EQ(movie->ArchiveTracksToRecord(description), moerr_no_tracks);
	movie->Release();
}

}  // namespace
