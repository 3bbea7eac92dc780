/*
 * Makes the media the movie tests read, runs the ffmpeg tools on them and wraps the library calls
 * the tests share. A fixture is built by name on first request into a temporary folder of the
 * process and then reused, under one lock. Results of outside programs come back as text through a
 * pipe and are turned into maps, box lists or frame counts for the tests to compare. Loading and
 * recording helpers first make sure that the plug-ins are registered.
 */
#include "ffTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "ffMarkWriter.h"
#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zMemoryStream.h"
#include "zTestPaths.h"
#include "zTrace.h"

namespace {

// Arguments may hold the placeholder @meta, which make_fixture replaces with the path of the
// chapter file.
struct FixtureRecipe {
	const char* name;
	const char* arguments;  // ffmpeg's, before the output path
};

// Short, small media: enough frames for seeks across key frames.
const FixtureRecipe kRecipes[] = {
	{"h264.mov", "-f lavfi -i testsrc2=s=320x240:r=25:d=4 -f lavfi -i sine=f=1000:r=44100:d=4 "
		"-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
	{"aac.mov", "-f lavfi -i sine=f=440:r=44100:d=3 -c:a aac -ac 2"},
	{"mpeg4.mp4", "-f lavfi -i testsrc2=s=176x144:r=25:d=2 -c:v mpeg4 -g 10"},
	{"twovideo.mov", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 -f lavfi -i testsrc=s=128x96:r=30:d=2 "
		"-f lavfi -i sine=f=500:r=48000:d=2 -map 0 -map 1 -map 2 -c:v libx264 -c:a aac"},
	{"chapters.mov", "-f lavfi -i testsrc2=s=160x120:r=25:d=3 -i @meta -map 0 -map_metadata 1 -c:v libx264"},
	{"still.png", "-f lavfi -i testsrc2=s=96x64:r=25:d=1 -frames:v 1"},
	{"still.jpg", "-f lavfi -i testsrc2=s=96x64:r=25:d=1 -frames:v 1"},
	{"tone.wav", "-f lavfi -i sine=f=440:r=44100:d=2"},
	{"ffv1.mov", "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -c:v ffv1 -g 10 -pix_fmt yuv420p"},
	{"plain.mov", "-f lavfi -i testsrc2=s=320x240:r=25:d=4 -f lavfi -i sine=f=1000:r=44100:d=4 "
		"-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
	{"plainpcm.mov", "-f lavfi -i testsrc2=s=176x144:r=25:d=3 -f lavfi -i sine=f=500:r=44100:d=3 "
		"-c:v mpeg4 -g 10 -c:a pcm_s16le -shortest"},
};

// A fixture named "fragmented..." is its "plain..." twin's media written in
// fragments, as a recording is.
constexpr const char* kFragmentedPrefix = "fragmented";
// Begins with a space because it is appended to a recipe's arguments, where it still comes before
// the output path. The fragment duration is in microseconds, so 500000 is half a second.
constexpr const char* kFragmentFlags =
	" -movflags +frag_keyframe+empty_moov+delay_moov+default_base_moof+skip_trailer -frag_duration 500000";

// The time base is a millisecond: chapter One runs from 0 to 1.2 s and Two from there to 3 s, the
// length of the clip in chapters.mov.
const char kChapters[] =
	";FFMETADATA1\n"
	"[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1200\ntitle=One\n"
	"[CHAPTER]\nTIMEBASE=1/1000\nSTART=1200\nEND=3000\ntitle=Two\n";

std::recursive_mutex gLock;  // a fixture may be made from another

// The process's folder, removed when the process ends.
struct TempDir {
	// mkdtemp writes the chosen name over the X characters in pattern itself. Without a folder no
	// fixture can be made, so the process aborts.
	TempDir()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "ffmovie_test_XXXXXX").string();
		if (mkdtemp(pattern.data()) == nullptr)
			std::abort();
		path = pattern;
	}
	~TempDir()
	{
		// The overload with an error code is used so that a failed removal does not throw out of a
		// destructor.
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
	std::string path;
};

// The folder is made at the first call and lives until the process's static objects are destroyed.
const std::string& temp_dir()
{
	static const TempDir dir;
	return dir.path;
}

// Special names are handled first, the rest come from the recipe table. False means an unknown
// name, a failed ffmpeg run or an entry that was not found.
bool make_fixture(const std::string& name, const std::string& path)
{
	if (name == "notmedia.txt") {
		ffWriteFile(path, std::vector<uint8_t>(4096, 'x'));
		return true;
	}
	if (name == "datasonly.txt") {
		// Subtitles alone: a file a demuxer takes with no video or audio.
		const std::string text = "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
		ffWriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
		return true;
	}
	if (name == "novideodecoder.mov") {
		// The H.264 sample entry renamed to a code no decoder knows.
		std::vector<uint8_t> bytes = ffReadFile(ffFixture("h264.mov"));
		const std::string entry = "avc1";
		auto found = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
		if (found == bytes.end())
			return false;
		// The new code has the same four bytes of length, so box sizes and media offsets in the
		// file stay right.
		std::copy_n("zzzz", 4, found);
		ffWriteFile(path, bytes);
		return true;
	}
	const bool fragmented = name.rfind(kFragmentedPrefix, 0) == 0;
	// Only the prefix is swapped: "fragmentedpcm.mov" becomes "plainpcm.mov" and so uses that
	// recipe with the fragment flags added.
	const std::string recipeName = fragmented ? "plain" + name.substr(std::strlen(kFragmentedPrefix)) : name;
	for (const FixtureRecipe& recipe : kRecipes) {
		if (recipeName != recipe.name)
			continue;
		std::string arguments = std::string(recipe.arguments) + (fragmented ? kFragmentFlags : "");
		if (const size_t at = arguments.find("@meta"); at != std::string::npos) {
			const std::string meta = temp_dir() + "/chapters.txt";
			// The - 1 leaves out the string's terminating zero.
			ffWriteFile(meta, std::vector<uint8_t>(kChapters, kChapters + sizeof kChapters - 1));
			arguments.replace(at, 5, meta);
		}
		return ffRun("ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'");
	}
	return false;
}

// A small JSON reader for ffprobe's output: objects, arrays, strings,
// numbers; every value lands under its dotted path.
class FlatJSON {
public:
	explicit FlatJSON(const std::string& text) : fText(text) {}
	std::map<std::string, std::string> Parse()
	{
		value("");
		return fValues;
	}

private:
	void skip()
	{
		while (fAt < fText.size() && std::isspace(static_cast<unsigned char>(fText[fAt])))
			fAt++;
	}
	// Expects fAt on the opening quote and leaves it after the closing one. A backslash is dropped
	// and the character after it kept as it stands, so an escaped quote does not end the string.
	std::string string_value()
	{
		std::string out;
		for (fAt++; fAt < fText.size() && fText[fAt] != '"'; fAt++) {
			if (fText[fAt] == '\\' && fAt + 1 < fText.size())
				fAt++;
			out += fText[fAt];
		}
		fAt++;
		return out;
	}
	// Recurses with the path grown by a key or an index: {"streams":[{"width":320}]} stores "320"
	// under "streams.0.width". Containers themselves get no entry, so an empty array leaves no
	// trace.
	void value(const std::string& path)
	{
		skip();
		if (fAt >= fText.size())
			return;
		const char c = fText[fAt];
		if (c == '{' || c == '[') {
			fAt++;
			for (int index = 0;; index++) {
				skip();
				if (fAt >= fText.size() || fText[fAt] == '}' || fText[fAt] == ']') {
					fAt++;
					return;
				}
				std::string key = std::to_string(index);
				if (c == '{') {
					key = string_value();
					skip();
					fAt++;  // ':'
				}
				value(path.empty() ? key : path + "." + key);
				skip();
				if (fAt < fText.size() && fText[fAt] == ',')
					fAt++;
			}
		}
		if (c == '"') {
			fValues[path] = string_value();
			return;
		}
		// Numbers and words such as true run to the next comma or closing bracket. Line breaks
		// before that bracket are trimmed off.
		const size_t end = fText.find_first_of(",}]", fAt);
		std::string text = fText.substr(fAt, end - fAt);
		while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
			text.pop_back();
		fValues[path] = text;
		fAt = end;
	}

	// A reference, so the text must outlive the reader.
	const std::string& fText;
	size_t fAt = 0;
	std::map<std::string, std::string> fValues;
};

}  // namespace

void ffLoadPlugins()
{
	// The initialiser of a static local runs once even with several threads calling. The manager
	// is not deleted, so it stays for the rest of the process.
	static jigManager* manager = [] {
		auto* made = new jigManager;
		made->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)manager;
}

std::string ffTempPath(const std::string& name)
{
	return temp_dir() + "/" + name;
}

std::string ffFixture(const std::string& name)
{
	// Held over both the check and the making, so a second thread waits for the finished file
	// instead of finding half of one.
	std::lock_guard<std::recursive_mutex> hold(gLock);
	const std::string path = ffTempPath(name);
	if (!std::filesystem::exists(path) && !make_fixture(name, path))
		ADD_FAILURE() << "cannot make the fixture " << name;
	// The path is returned even after a failure. The failure is already recorded, and the caller's
	// own open will then fail too.
	return path;
}

bool ffRun(const std::string& command, std::string* output)
{
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	std::string text;
	char buffer[65536];
	size_t got = 0;
	// Reads to the end before pclose, so a program with more output than the pipe holds is not
	// blocked. Standard error is not captured.
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		text.append(buffer, got);
	const int status = pclose(pipe);
	if (output != nullptr)
		*output = std::move(text);
	return status == 0;
}

std::vector<uint8_t> ffReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	// A file that cannot be opened gives an empty vector.
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ffWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::map<std::string, std::string> ffProbe(const std::string& path)
{
	std::string json;
	if (!ffRun("ffprobe -v error -show_streams -show_chapters -of json '" + path + "'", &json))
		ADD_FAILURE() << "ffprobe failed on " << path;
	return FlatJSON(json).Parse();
}

std::vector<std::string> ffBoxTypes(const std::string& path, const char* container)
{
	const std::vector<uint8_t> bytes = ffReadFile(path);
	// Box numbers are big-endian: bytes 00 00 01 20 give 0x120 = 288.
	const auto read = [&](size_t at, int count) {
		uint64_t value = 0;
		for (int i = 0; i < count; i++)
			value = value << 8 | bytes[at + size_t(i)];
		return value;
	};
	std::vector<std::string> types;
	size_t at = 0;
	size_t end = bytes.size();
	while (at + 8 <= end) {
		uint64_t size = read(at, 4);
		size_t header = 8;
		// A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
		// header 16 bytes long.
		if (size == 1 && at + 16 <= end) {
			size = read(at + 8, 8);
			header = 16;
		}
		const std::string type(bytes.begin() + ptrdiff_t(at + 4), bytes.begin() + ptrdiff_t(at + 8));
		// A size below the header would keep the walk from advancing, and one past the end would
		// leave the file or container. Either gives an empty list, even if earlier boxes were
		// read.
		if (size < header || size > end - at)
			return {};
		if (container != nullptr && type == container) {
			// Into the box: its children are listed instead.
			types.clear();
			end = at + size_t(size);
			at += header;
			// Cleared so that a child of the same type is listed and not entered. It also marks
			// the container as found for the return below.
			container = nullptr;
			continue;
		}
		types.push_back(type);
		at += size_t(size);
	}
	return container == nullptr ? types : std::vector<std::string>();
}

bool ffReadFrameRun(const std::string& path, ffFrameRun* out)
{
	*out = ffFrameRun();
	std::string text;
	if (!ffRun("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -fps_mode passthrough -f framemd5 -", &text))
		return false;
	std::istringstream lines(text);
	std::string line;
	std::string lastDigest;
	long long lastEnd = -1;
	while (std::getline(lines, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		long long stream = 0, dts = 0, pts = 0, duration = 0, size = 0;
		char digest[64] = {};
		// Fields are stream, dts, pts, duration, size and digest. The width 63 leaves room for the
		// terminating zero.
		if (std::sscanf(line.c_str(), "%lld, %lld, %lld, %lld, %lld, %63s", &stream, &dts, &pts, &duration,
				&size, digest) != 6)
			return false;
		out->frames++;
		out->repeated += lastDigest == digest ? 1 : 0;
		// A frame at pts 4 lasting 1 ends at 5, so a next pts of 5 is no gap and 6 is one. The
		// start value -1 keeps the first frame from counting.
		out->gaps += lastEnd >= 0 && pts > lastEnd ? 1 : 0;
		lastDigest = digest;
		lastEnd = pts + duration;
	}
	return true;
}

int32_t ffLoad(const std::string& path, moMovie** out)
{
	ffLoadPlugins();
	return moFiles::LoadFile(path.c_str(), out);
}

std::string ffCaptureTrace(const std::function<void()>& body)
{
	zMemoryStream stream(4096);
	{
		// The inner block ends the redirection before the stream is read back.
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

// A failed ASSERT returns from this function only. The outputs are assigned last, so a caller
// finds them unchanged after a failure and must check before use.
void ffStartH264Recording(int32_t width, int32_t height, int64_t timescale, const std::string& path,
	xRef<moMovie>* outMovie, xRef<moStream>* outVideo)
{
	ffLoadPlugins();
	xRef<moMovie> movie;
	ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
	zRecord tracks;
	auto* track = new moMediaRecord(kMoTypeVideo);
	track->SetBool(kMoEnabled, true);
	track->SetCString(kMoCodecName, "H.264");
	track->SetInt32(kMoWidth, width);
	track->SetInt32(kMoHeight, height);
	track->SetFloat(kMoFPS, 30.0f);
	track->SetInt64(kMoTimescale, timescale);
	tracks.AddChild(track);
	ASSERT_EQ(movie->CreateStreams(tracks), 0);
	xRef<moStream> video;
	ASSERT_EQ(movie->GetWriteStreamForType(kMoTypeVideo, video.Out()), 0);
	// A copy of the track's own format, so the size set above is kept and only the picture layout
	// is changed.
	moMediaRecord format(*video->CreationFormat());
	format.SetInt32(kMoColourSpace, int32_t('2vuy'));
	// '2vuy' stores two pixels in four bytes, so a 320 pixel row takes 640 bytes without padding.
	format.SetInt32(kMoBytesPerRow, width * 2);
	ASSERT_EQ(video->SetFormat(format), 0);
	zRecord output = ffFileOutputRecord(path);
	zRecord result;
	ASSERT_EQ(movie->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputAdd), 0);
	*outMovie = movie;
	*outVideo = video;
}
