/*
 * Runs a file stream against real files in a folder made anew for each test, and against /dev/full
 * for write errors. Results are mostly checked from outside the stream, by reading the file again
 * or asking the system for its mode and type, so bytes still held in a buffer do not count as
 * written. The first tests cover an open stream: reading, open modes, buffering, seeking and sizes
 * beyond 32 bits. The later ones cover the static functions that work on paths, above all making
 * temporary files and saving atomically through links and with the right mode.
 */
#include "zFileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "zBuffer.h"
#include "zErrors.h"

namespace {

// Gives each test its own folder, removed with its contents afterwards, so tests can reuse file
// names without meeting each other's files.
class zFileStreamTest : public testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/zfilestream-XXXXXX";
		// mkdtemp writes the chosen name over the X characters, so the pattern has to be a
		// writable array and is copied to fDir after the call.
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override { std::filesystem::remove_all(fDir); }

	std::string PathOf(const char* name) const { return fDir + "/" + name; }

	std::string MakeFile(const char* name, const std::string& contents) const
	{
		std::string path = PathOf(name);
		// The unnamed stream is destroyed at the end of this statement, which flushes and closes
		// the file before its path is returned.
		std::ofstream(path, std::ios::binary) << contents;
		return path;
	}

	// Opens the file separately from the stream under test, so it sees what has reached the file
	// and not what is still buffered. A missing file reads as empty text.
	static std::string Contents(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	std::string fDir;
};

// The descriptor flags of the open file at the path, found through /proc.
int descriptor_flags(const std::string& path)
{
	for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
		// With an error code, a link that cannot be read gives an empty path, which matches
		// nothing, instead of throwing.
		std::error_code error;
		if (std::filesystem::read_symlink(entry.path(), error) == path)
			return fcntl(std::stoi(entry.path().filename()), F_GETFD);
	}
	return -1;
}

}  // namespace

TEST_F(zFileStreamTest, ReadPastTheEndGivesTheBytesAndEndOfStream)
{
	zFileStream file(MakeFile("ten", "0123456789").c_str(), zStream::kReadOnly);
	ASSERT_EQ(file.Open(), 0);
	char bytes[100] = {};
	int32_t received = -1;
	EXPECT_EQ(file.Read(bytes, 4, &received), 0);
	EXPECT_EQ(received, 4);
	// Asks for 100 bytes when 10 - 4 = 6 are left. A short read delivers those 6 together with the
	// end code, so a caller must use the received count even when the result is not 0.
	EXPECT_EQ(file.Read(bytes, 100, &received), zerr_end_of_stream);
	EXPECT_EQ(received, 6);
	EXPECT_EQ(std::string(bytes, 6), "456789");
	EXPECT_EQ(file.Read(bytes, 100, &received), zerr_end_of_stream);
	EXPECT_EQ(received, 0);
	EXPECT_EQ(file.Position(), 10);
}

// One way of opening a file: the ability, the append flag and whether the file is there
// beforehand, then the expected result of Open and what the file holds after two characters are
// written.
struct OpenCase {
	const char* name;
	uint8_t ability;
	bool append;
	bool exists;
	int32_t openResult;
	const char* afterWritingXY;  // file contents; null when the file must not exist
};

TEST_F(zFileStreamTest, OpenModes)
{
	// Append decides over the ability: a read-only stream with append still creates the file and
	// writes "XY". Read and write keeps what it does not overwrite, so "abcdef" becomes "XYcdef".
	const OpenCase kCases[] = {
		{ "read, missing", zStream::kReadOnly, false, false, -1, nullptr },
		{ "read and write, missing", zStream::kReadWrite, false, false, -1, nullptr },
		{ "read and write overwrites in place", zStream::kReadWrite, false, true, 0, "XYcdef" },
		{ "write new truncates", zStream::kWriteNew, false, true, 0, "XY" },
		{ "write new creates", zStream::kWriteNew, false, false, 0, "XY" },
		{ "append adds at the end", zStream::kWriteNew, true, true, 0, "abcdefXY" },
		{ "append creates", zStream::kReadOnly, true, false, 0, "XY" },
		{ "ability 15 is no file mode", zStream::kEverything, false, true, -1, "abcdef" },
	};
	for (const OpenCase& c : kCases) {
		SCOPED_TRACE(c.name);
		std::string path = PathOf("modes");
		// The cases share one path, so the file of the case before has to go or the rows for a
		// missing file would find it.
		unlink(path.c_str());
		if (c.exists)
			MakeFile("modes", "abcdef");
		zFileStream file(path.c_str(), c.ability, c.append);
		ASSERT_EQ(file.Open(), c.openResult);
		if (c.openResult == 0) {
			// Length -1 writes the text up to its terminator, here two bytes, and a null count
			// pointer is accepted.
			EXPECT_EQ(file.Write("XY", -1, nullptr), 0);
			EXPECT_EQ(file.Close(), 0);
		}
		// Checked after failed opens too: they must neither create a missing file nor change one
		// that exists, as the ability 15 row shows with "abcdef" intact.
		EXPECT_EQ(zFileStream::Exists(path.c_str()), c.afterWritingXY != nullptr);
		if (c.afterWritingXY != nullptr) {
			EXPECT_EQ(Contents(path), c.afterWritingXY);
		}
	}
}

TEST_F(zFileStreamTest, FilesAreClosedOnExec)
{
	std::string path = MakeFile("cloexec", "x");
	zFileStream file(path.c_str());
	ASSERT_EQ(file.Open(), 0);
	EXPECT_EQ(descriptor_flags(path) & FD_CLOEXEC, FD_CLOEXEC);
	file.Close();

	// os_fopen hands out a plain FILE, so its flag can be read straight from its descriptor, and
	// the caller closes it with fclose.
	FILE* plain = zFileStream::os_fopen(path.c_str(), "r");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(fcntl(fileno(plain), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
	fclose(plain);
}

TEST_F(zFileStreamTest, FullDiskIsReported)
{
	// /dev/full can be opened like a file but fails each write with "no space left", which gives a
	// full disk without filling one.
	zFileStream unbuffered("/dev/full", zStream::kWriteNew);
	// Buffering is switched off before Open here and after it in the next test; both orders have
	// to work.
	unbuffered.DoBuffering(false);
	ASSERT_EQ(unbuffered.Open(), 0);
	int32_t written = -1;
	EXPECT_EQ(unbuffered.Write("abc", 3, &written), zerr_disk_full);
	// The count started at -1, so 0 shows that a failed write sets it.
	EXPECT_EQ(written, 0);

	// Buffered, a small write lands in the buffer; the flush must not
	// pretend it reached the disk.
	zFileStream buffered("/dev/full", zStream::kWriteNew);
	ASSERT_EQ(buffered.Open(), 0);
	EXPECT_EQ(buffered.Write("abc", 3, &written), 0);
	EXPECT_EQ(buffered.Flush(), zerr_disk_full);
	// 65536 bytes are meant to be more than the buffer takes, so this write itself has to reach
	// the device and fail, with fewer bytes counted than were asked for.
	std::string large(1 << 16, 'x');
	EXPECT_EQ(buffered.Write(large.data(), static_cast<int32_t>(large.size()), &written),
		zerr_disk_full);
	EXPECT_LT(written, static_cast<int32_t>(large.size()));

	zFileStream closing("/dev/full", zStream::kWriteNew);
	ASSERT_EQ(closing.Open(), 0);
	EXPECT_EQ(closing.Write("abc", 3, nullptr), 0);
	// The three bytes are still in the buffer, so Close is the last call that can report their
	// loss; callers have to check its result.
	EXPECT_EQ(closing.Close(), zerr_disk_full);
}

TEST_F(zFileStreamTest, UnbufferedWritesReachTheFileAtOnce)
{
	std::string path = PathOf("unbuffered");
	zFileStream file(path.c_str(), zStream::kWriteNew);
	ASSERT_EQ(file.Open(), 0);
	file.DoBuffering(false);
	EXPECT_EQ(file.Write("now", -1, nullptr), 0);
	EXPECT_EQ(Contents(path), "now");
	// Buffering can be switched back on while the file is open. "later" then waits in the buffer,
	// and the file reads "now" until the flush.
	file.DoBuffering(true);
	EXPECT_EQ(file.Write("later", -1, nullptr), 0);
	EXPECT_EQ(Contents(path), "now");
	EXPECT_EQ(file.Flush(), 0);
	EXPECT_EQ(Contents(path), "nowlater");
}

// One seek with its expected result and the position afterwards, which is checked for failed seeks
// as well.
struct SeekCase {
	int64_t offset;
	int32_t mode;
	int32_t result;
	int64_t position;
};

TEST_F(zFileStreamTest, Seek)
{
	zFileStream file(MakeFile("seek", "0123456789").c_str(), zStream::kReadOnly);
	ASSERT_EQ(file.Open(), 0);
	// The rows run in order on one open file, each starting where the last one ended: 3, then 3 +
	// 2 = 5, then 5 - 1 = 4, the end at 10, and 10 - 4 = 6. The three failing seeks that follow
	// must leave the position at 6.
	const SeekCase kCases[] = {
		{ 3, zStream::kFromStart, 0, 3 },
		{ 2, zStream::kFromCurrent, 0, 5 },
		{ -1, zStream::kFromCurrent, 0, 4 },
		{ 0, zStream::kFromEnd, 0, 10 },
		{ -4, zStream::kFromEnd, 0, 6 },        // the offset is added to the end
		{ -1, zStream::kFromStart, -1, 6 },     // a failed seek says so
		{ -100, zStream::kFromCurrent, -1, 6 },
		{ 1, 3, -1, 6 },
		{ 20, zStream::kFromStart, 0, 20 },     // past the end is allowed for files
	};
	for (const SeekCase& c : kCases) {
		SCOPED_TRACE(testing::Message() << c.offset << " mode " << c.mode);
		EXPECT_EQ(file.Seek(c.offset, c.mode), c.result);
		EXPECT_EQ(file.Position(), c.position);
	}
	file.Close();
	EXPECT_EQ(file.Seek(0, zStream::kFromStart), -1);
}

TEST_F(zFileStreamTest, SizesAndPositionsBeyondFourGigabytes)
{
	// 5 GiB, or 5368709120 bytes, is more than 32 bits hold. The shift is done on a 64-bit value
	// because an int would overflow.
	const int64_t kSize = int64_t{5} << 30;
	std::string path = PathOf("sparse");
	{
		zFileStream file(path.c_str(), zStream::kWriteNew);
		ASSERT_EQ(file.Open(), 0);
		// One byte written at kSize - 1 makes the file exactly kSize bytes long.
		ASSERT_EQ(file.Seek(kSize - 1, zStream::kFromStart), 0);
		ASSERT_EQ(file.Write("z", 1, nullptr), 0);  // a sparse file: no blocks before
		ASSERT_EQ(file.Close(), 0);
	}
	EXPECT_EQ(zFileStream::FileSize(path.c_str()), kSize);

	zFileStream file(path.c_str(), zStream::kReadOnly);
	ASSERT_EQ(file.Open(), 0);
	int64_t size = 0;
	// 4 GiB is 2^32, whose low 32 bits are zero, so a position cut to 32 bits would show up as 0.
	// StreamSize must also leave the position where it was.
	ASSERT_EQ(file.Seek(int64_t{4} << 30, zStream::kFromStart), 0);
	ASSERT_EQ(file.StreamSize(&size), 0);
	EXPECT_EQ(size, kSize);
	EXPECT_EQ(file.Position(), int64_t{4} << 30);
	zBuffer buffer(8);
	EXPECT_EQ(file.ReadAll(&buffer), -1);  // more than a zBuffer holds
	EXPECT_EQ(buffer.Length(), 0u);
}

TEST_F(zFileStreamTest, ReadAll)
{
	std::string path = MakeFile("all", "whole file");
	zFileStream file(path.c_str(), zStream::kReadOnly);
	ASSERT_EQ(file.Open(), 0);
	char skip[3];
	// Moves off the start, so the calls below show that ReadAll gives the whole file and not the
	// rest from the current position.
	file.Read(skip, 3, nullptr);

	uint8_t* array = nullptr;
	int64_t size = 0;
	ASSERT_EQ(file.ReadAll(&array, &size), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(array), static_cast<size_t>(size)), "whole file");
	// The array from ReadAll belongs to the caller until it is given back through FreeReadAll.
	file.FreeReadAll(array);

	zBuffer buffer;
	ASSERT_EQ(file.ReadAll(&buffer), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Length()), "whole file");

	zFileStream empty(MakeFile("empty", "").c_str(), zStream::kReadOnly);
	ASSERT_EQ(empty.Open(), 0);
	// An empty file is a success with no array. The pointer still holds the address freed above,
	// so null shows that ReadAll has set it.
	EXPECT_EQ(empty.ReadAll(&array, &size), 0);
	EXPECT_EQ(array, nullptr);
	EXPECT_EQ(size, 0);

	// Reading all needs the read ability.
	zFileStream writer(PathOf("writer").c_str(), zStream::kWriteNew);
	ASSERT_EQ(writer.Open(), 0);
	EXPECT_EQ(writer.ReadAll(&array, &size), -1);
	EXPECT_EQ(array, nullptr);
	// The buffer still held "whole file", so a length of 0 shows that a refused read empties it.
	EXPECT_EQ(writer.ReadAll(&buffer), -1);
	EXPECT_EQ(buffer.Length(), 0u);

	// This stream is not opened, and reading and writing must fail with an error code.
	zFileStream closed(path.c_str());
	EXPECT_EQ(closed.ReadAll(&buffer), -1);
	EXPECT_EQ(closed.Read(skip, 1, nullptr), -1);
	EXPECT_EQ(closed.Write("x", 1, nullptr), -1);
}

TEST_F(zFileStreamTest, FileFunctions)
{
	std::string path = MakeFile("facts", "12345");
	EXPECT_TRUE(zFileStream::Exists(path.c_str()));
	EXPECT_TRUE(zFileStream::Exists(fDir.c_str()));
	EXPECT_FALSE(zFileStream::Exists(PathOf("missing").c_str()));
	EXPECT_FALSE(zFileStream::Exists(nullptr));

	EXPECT_EQ(zFileStream::FileSize(path.c_str()), 5);
	// A missing file gives 0, the same as an empty one, so callers that need the difference have
	// to ask Exists.
	EXPECT_EQ(zFileStream::FileSize(PathOf("missing").c_str()), 0);

	// The first entry is the access time and the second the modification time, both in whole
	// seconds.
	const struct timeval kTimes[2] = { { 1234567890, 0 }, { 1234567890, 0 } };
	ASSERT_EQ(utimes(path.c_str(), kTimes), 0);
	EXPECT_EQ(zFileStream::LastModificationTime(path.c_str()), 1234567890);
	EXPECT_EQ(zFileStream::LastModificationTime(PathOf("missing").c_str()), 0);

	zBuffer buffer;
	// A null path is told apart from a file that cannot be opened: the first is a bad argument,
	// the second gives -1.
	EXPECT_EQ(zFileStream::ReadEntireFile(nullptr, &buffer), zerr_bad_argument);
	EXPECT_EQ(zFileStream::ReadEntireFile(PathOf("missing").c_str(), &buffer), -1);
	ASSERT_EQ(zFileStream::ReadEntireFile(path.c_str(), &buffer), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Length()), "12345");

	zFileStream file(path.c_str(), zStream::kReadWrite);
	EXPECT_STREQ(file.Name(), path.c_str());
	// Called on a stream that has not been opened; it reports success and leaves the contents
	// alone.
	EXPECT_EQ(file.ChangeMacCreatorType('ttxt', 'TEXT'), 0);
	EXPECT_EQ(Contents(path), "12345");

	EXPECT_EQ(zFileStream::RemoveFile(path.c_str()), 0);
	EXPECT_EQ(zFileStream::RemoveFile(path.c_str()), -1);
	EXPECT_FALSE(zFileStream::Exists(path.c_str()));

	zString temporary;
	// The folder ends in a separator, so a file name can be appended directly.
	EXPECT_STREQ(zFileStream::GetTemporaryDirectory(&temporary), "/tmp/");
}

TEST_F(zFileStreamTest, CreatesTemporaryFilesAtomicallyInTMPDIR)
{
	struct Case {
		const char* format;
		const char* prefix;  // of the leaf, before the random number
		const char* suffix;
	};
	// A format without %ld has no place for the number, so it gets the default name, just as null
	// does.
	const Case kCases[] = {
		{nullptr, "tolv_temporary_file_", ""},
		{"no number", "tolv_temporary_file_", ""},
		{"clip_%ld.mov", "clip_", ".mov"},
		{"%s%n_%ld_%ld", "%s%n_", "_%ld"},  // only the first %ld is filled; nothing else is read
	};
	// Sends the files into the test's own folder, where TearDown removes them.
	ASSERT_EQ(setenv("TMPDIR", fDir.c_str(), 1), 0);
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.format != nullptr ? c.format : "(null)");
		zString first;
		zString second;
		ASSERT_EQ(zFileStream::CreateTemporaryFile(&first, c.format), 0);
		ASSERT_EQ(zFileStream::CreateTemporaryFile(&second, c.format), 0);
		EXPECT_NE(std::string(first), std::string(second));
		for (const zString* path : {&first, &second}) {
			std::string text(*path);
			std::string folder = fDir + "/";
			ASSERT_EQ(text.compare(0, folder.size(), folder), 0) << text;
			std::string leaf = text.substr(folder.size());
			std::string prefix(c.prefix);
			std::string suffix(c.suffix);
			// Makes sure that the number has at least one digit: for "clip_%ld.mov" the leaf must
			// be longer than 5 + 4 = 9 characters. It also keeps the unsigned subtractions below
			// from wrapping.
			ASSERT_GT(leaf.size(), prefix.size() + suffix.size()) << leaf;
			EXPECT_EQ(leaf.compare(0, prefix.size(), prefix), 0) << leaf;
			EXPECT_EQ(leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix), 0) << leaf;
			std::string number = leaf.substr(prefix.size(), leaf.size() - prefix.size() - suffix.size());
			EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << leaf;

			struct stat info;
			// lstat does not follow links, so the name itself must be a regular file. It already
			// exists when the call returns, empty and open to its owner alone.
			ASSERT_EQ(lstat(text.c_str(), &info), 0);
			EXPECT_TRUE(S_ISREG(info.st_mode));
			EXPECT_EQ(info.st_mode & 0777, 0600u);
			EXPECT_EQ(info.st_size, 0);
		}
	}

	// Starts with text in it, so the empty result below shows that a failure clears the output.
	zString out("stale");
	ASSERT_EQ(setenv("TMPDIR", PathOf("missing").c_str(), 1), 0);
	EXPECT_EQ(zFileStream::CreateTemporaryFile(&out, nullptr), -1);
	EXPECT_STREQ(out, "");
	ASSERT_EQ(unsetenv("TMPDIR"), 0);
	ASSERT_EQ(zFileStream::CreateTemporaryFile(&out, "zfilestream_probe_%ld"), 0);
	EXPECT_EQ(std::string(out).rfind("/tmp/zfilestream_probe_", 0), 0u) << out.String();
	// This file lies in /tmp and not in the test's folder, so the test has to remove it itself.
	EXPECT_EQ(unlink(out), 0);
}

TEST_F(zFileStreamTest, SavesAtomicallyAndKeepsTheOldFileOnFailure)
{
	std::string path = MakeFile("saved", "old contents");
	ASSERT_EQ(chmod(path.c_str(), 0640), 0);

	ASSERT_EQ(zFileStream::SaveAtomically(path.c_str(), "new", 3), 0);
	EXPECT_EQ(Contents(path), "new");
	struct stat info;
	ASSERT_EQ(stat(path.c_str(), &info), 0);
	// The new contents must take over the mode set above, 0640.
	EXPECT_EQ(info.st_mode & 07777, 0640u);

	// A folder in the way of the rename: the save fails, the folder stays,
	// and no temporary file is left beside it.
	std::string blocked = PathOf("blocked");
	ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
	EXPECT_EQ(zFileStream::SaveAtomically(blocked.c_str(), "x", 1), zerr_failed);
	EXPECT_TRUE(std::filesystem::is_directory(blocked));
	size_t entries = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fDir))
		entries++;
	// The two entries are "saved" and "blocked"; a leftover temporary file would be a third.
	EXPECT_EQ(entries, 2u);

	EXPECT_EQ(zFileStream::SaveAtomically(PathOf("missing/x").c_str(), "x", 1), zerr_failed);
	EXPECT_EQ(zFileStream::SaveAtomically(nullptr, "x", 1), zerr_bad_argument);
}

namespace {

// Each file of the folder, sorted.
std::vector<std::string> files_in(const std::string& folder)
{
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	// A directory is listed in no particular order, so the names are sorted to compare them with a
	// fixed list.
	std::sort(names.begin(), names.end());
	return names;
}

}  // namespace

// A save through a symbolic link writes the file the link leads to, which
// others share; the link stays a link, and no temporary file is left.
TEST_F(zFileStreamTest, SavesThroughALinkIntoItsTarget)
{
	ASSERT_EQ(mkdir(PathOf("shared").c_str(), 0700), 0);
	// The rows depend on their order: "chain.doc" leads to "rel.doc", which the row before it
	// creates, so that save has to follow two links to reach "shared/b.doc".
	const struct {
		const char* what;
		const char* link;     // in the test folder
		const char* points;   // what the link says; "@" is the test folder
		const char* target;   // the file saved, in the test folder
		bool targetExists;
	} cases[] = {
		{"absolute", "abs.doc", "@/shared/a.doc", "shared/a.doc", true},
		{"relative", "rel.doc", "shared/b.doc", "shared/b.doc", true},
		{"to a link", "chain.doc", "rel.doc", "shared/b.doc", true},
		{"to no file yet", "new.doc", "shared/c.doc", "shared/c.doc", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.targetExists && !std::filesystem::exists(PathOf(c.target)))
			MakeFile(c.target, "old text");
		std::string points = c.points;
		// The folder's name is made at run time, so the table writes "@" for it and the absolute
		// link is completed here.
		if (points[0] == '@')
			points = fDir + points.substr(1);
		ASSERT_EQ(symlink(points.c_str(), PathOf(c.link).c_str()), 0);
		const std::string text = std::string("saved through ") + c.link;

		ASSERT_EQ(zFileStream::SaveAtomically(PathOf(c.link).c_str(), text.data(), text.size()), 0);
		struct stat info;
		// stat would follow the link and hide that a save had replaced it with a file, so lstat
		// looks at the link itself.
		ASSERT_EQ(lstat(PathOf(c.link).c_str(), &info), 0);
		EXPECT_TRUE(S_ISLNK(info.st_mode));
		EXPECT_EQ(std::filesystem::read_symlink(PathOf(c.link)).string(), points);
		ASSERT_EQ(lstat(PathOf(c.target).c_str(), &info), 0);
		EXPECT_TRUE(S_ISREG(info.st_mode));
		EXPECT_EQ(Contents(PathOf(c.target)), text);
	}
	EXPECT_EQ(files_in(PathOf("shared")), (std::vector<std::string>{"a.doc", "b.doc", "c.doc"}));

	// Two links that lead to each other have no file at the end. The save has to give up with an
	// error and leave them as they were.
	ASSERT_EQ(symlink("loop-b", PathOf("loop-a").c_str()), 0);
	ASSERT_EQ(symlink("loop-a", PathOf("loop-b").c_str()), 0);
	EXPECT_EQ(zFileStream::SaveAtomically(PathOf("loop-a").c_str(), "x", 1), zerr_failed);
	EXPECT_EQ(std::filesystem::read_symlink(PathOf("loop-a")).string(), "loop-b");
}

// A new file is made as the user's umask says; a file that exists keeps
// its mode, also when reached through a link.
TEST_F(zFileStreamTest, ANewFileFollowsTheUmaskAndAnOldOneKeepsItsMode)
{
	// A new file gets 0666 without the umask's bits: 022 gives 0644, 077 gives 0600 and 002 gives
	// 0664. An existing mode is not masked, so 0606 under 022 stays 0606 and does not become 0604.
	const struct {
		mode_t umask;
		int existing;  // the mode before the save, -1 for no file
		bool throughLink;
		mode_t saved;
	} cases[] = {
		{022, -1, false, 0644}, {077, -1, false, 0600}, {002, -1, false, 0664},
		{022, 0640, false, 0640}, {077, 0640, false, 0640}, {022, 0606, false, 0606},
		{022, 0640, true, 0640}, {077, -1, true, 0600},
	};
	// The umask belongs to the whole process and can be read only by setting it. This call returns
	// the old value, which is put back at the end.
	const mode_t before = umask(022);
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << " existing " << c.existing
										<< (c.throughLink ? " through a link" : ""));
		const std::string target = PathOf(("file" + std::to_string(n)).c_str());
		std::string path = target;
		if (c.throughLink) {
			path = PathOf(("link" + std::to_string(n)).c_str());
			ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
		}
		n++;
		if (c.existing >= 0) {
			// MakeFile wants a name relative to the folder, so the folder and its separator are
			// cut off again.
			MakeFile(target.substr(fDir.size() + 1).c_str(), "old");
			// Set explicitly, because the mode a file is created with would be reduced by the
			// umask.
			ASSERT_EQ(chmod(target.c_str(), mode_t(c.existing)), 0);
		}
		// The case's umask is in force just for the save, so it does not affect the files that the
		// test makes itself.
		umask(c.umask);
		const int32_t err = zFileStream::SaveAtomically(path.c_str(), "new", 3);
		umask(022);
		ASSERT_EQ(err, 0);
		struct stat info;
		ASSERT_EQ(stat(target.c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 07777, c.saved);
		EXPECT_EQ(Contents(target), "new");
	}
	umask(before);
}
