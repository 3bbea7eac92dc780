/*
 * Checks zBabel's text conversion and comparison. Byte encodings are compared with the system's
 * iconv program, run as a child process over pipes, so the expected results come from a separate
 * process. Tables of cases then cover loss handling, lengths, malformed input, UTF-16 and the
 * comparison flags, with outputs preset to a known value to show that failures leave them alone.
 * The last test runs comparison and conversion from several threads at once.
 */
#include "zBabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "zBuffer.h"
#include "zString.h"

extern char** environ;

namespace {

// Runs the system's iconv program over the input; nothing when it refuses.
std::optional<std::string> run_iconv(const char* from, const char* to, const std::string& input)
{
	int in[2];
	int out[2];
	// Close-on-exec keeps the child from inheriting the pipe ends it does not use. If it held the
	// write end of its own input, it would never see end of file there. The dup2 copies made below
	// stay open across the exec.
	if (pipe2(in, O_CLOEXEC) != 0)
		return std::nullopt;
	if (pipe2(out, O_CLOEXEC) != 0) {
		close(in[0]);
		close(in[1]);
		return std::nullopt;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in[0], 0);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	// Complaints about refused input are expected here, so they are kept out of the test output.
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	std::string fromArg = std::string("--from-code=") + from;
	std::string toArg = std::string("--to-code=") + to;
	char* argv[] = { const_cast<char*>("iconv"), fromArg.data(), toArg.data(), nullptr };
	pid_t pid = 0;
	int spawned = posix_spawnp(&pid, "iconv", &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent must drop the child's ends: while it held out[1] open, the read loop below would
	// never reach end of file.
	close(in[0]);
	close(out[1]);
	// The inputs stay far below a pipe's capacity, so writing all before
	// reading cannot block.
	bool wrote = spawned == 0
		&& write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
	// Closing the write end tells the program that its input is complete, so it can finish and
	// close its output.
	close(in[1]);
	std::string output;
	char block[4096];
	for (ssize_t got; spawned == 0 && (got = read(out[0], block, sizeof block)) > 0;)
		output.append(block, static_cast<size_t>(got));
	close(out[0]);
	int status = 0;
	// The order of the tests matters: waitpid runs only when a child was started, and it runs
	// before wrote is looked at, so the child is reaped even after a failed write.
	if (spawned != 0 || waitpid(pid, &status, 0) != pid || !wrote)
		return std::nullopt;
	// A non-zero exit status is how the program reports input it cannot convert.
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return std::nullopt;
	return output;
}

struct PeerEncoding {
	uint32_t code;
	const char* iconvName;
};

}  // namespace

// Every byte but NUL (which a zString cannot hold) decodes as the iconv
// program decodes it, is refused where the program refuses it, and
// encodes back to itself. The program runs once over all the bytes we
// accept (any one it refused would fail that run) and once per byte we
// refuse.
TEST(zBabel, SingleByteEncodingsMatchTheIconvProgram)
{
	const PeerEncoding kEncodings[] = {
		{ kBabelMacRoman, "MACINTOSH" },
		{ kBabelWindowsLatin1, "CP1252" },
		{ kBabelISOLatin1, "ISO-8859-1" },
	};
	for (const PeerEncoding& e : kEncodings) {
		SCOPED_TRACE(e.iconvName);
		std::string accepted;
		std::string decoded;
		std::string refused;
		for (int value = 1; value < 256; ++value) {
			SCOPED_TRACE(value);
			const char byte = static_cast<char>(value);
			// Preset so that a refused byte can be seen to leave the output untouched.
			zString utf8("unchanged");
			if (zBabel::Convert(&utf8, kBabelUTF8, &byte, 1, e.code, nullptr) != 0) {
				EXPECT_STREQ(utf8.String(), "unchanged");
				refused += byte;
				continue;
			}
			zString back;
			ASSERT_EQ(zBabel::Convert(&back, e.code, utf8, -1, kBabelUTF8, nullptr), 0);
			EXPECT_EQ(back, std::string(1, byte).c_str());
			accepted += byte;
			decoded += utf8.String();
		}
		// An empty optional never equals a string, so a run that fails also fails the comparison.
		EXPECT_EQ(run_iconv(e.iconvName, "UTF-8", accepted), decoded);
		EXPECT_EQ(run_iconv("UTF-8", e.iconvName, decoded), accepted);
		// One run per byte is needed: in a joint run, a single refused byte would hide that
		// another was accepted.
		for (char byte : refused) {
			SCOPED_TRACE(static_cast<unsigned char>(byte));
			EXPECT_FALSE(run_iconv(e.iconvName, "UTF-8", std::string(1, byte)).has_value());
		}
		// Only Windows Latin-1 leaves bytes undefined (five of them).
		EXPECT_EQ(refused.size(), e.code == kBabelWindowsLatin1 ? 5u : 0u);
	}
}

TEST(zBabel, MacJapaneseMatchesTheIconvProgram)
{
	const char* kText = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9"
						"\xE3\x83\x88 ABC \xEF\xBD\xB1";  // Japanese words, ASCII, half-width kana
	// The peer is asked for CP932, and for this text both encodings are expected to give the same
	// bytes.
	std::optional<std::string> peer = run_iconv("UTF-8", "CP932", kText);
	ASSERT_TRUE(peer.has_value());
	zString sjis;
	ASSERT_EQ(zBabel::Convert(&sjis, kBabelMacJapanese, kText, -1, kBabelUTF8, nullptr), 0);
	EXPECT_EQ(*peer, sjis.String());
	zString back;
	ASSERT_EQ(zBabel::Convert(&back, kBabelUTF8, sjis, -1, kBabelMacJapanese, nullptr), 0);
	EXPECT_STREQ(back.String(), kText);
}

// A length of -1 takes the text up to its terminator, and loss is the text put in place of a
// character the target cannot hold.
struct ConvertCase {
	const char* name;
	uint32_t target;
	const char* text;
	int32_t length;
	uint32_t source;
	const char* loss;
	int32_t result;
	const char* output;  // "unchanged" when the output must stay as it was
};

TEST(zBabel, ConvertLossAndFailures)
{
	// In the first case é becomes E9, the euro sign has no Latin-1 form and becomes "?", and b
	// follows. Without a loss text the conversion stops at the euro sign but still returns 0,
	// because something was converted; with nothing converted it returns -1. Some literals are
	// split before "b" because a hex escape would otherwise swallow it as another digit.
	const ConvertCase kCases[] = {
		{ "loss byte stands in", kBabelISOLatin1, "a\xC3\xA9\xE2\x82\xAC" "b", -1, kBabelUTF8, "?",
			0, "a\xE9?b" },
		{ "without loss stops", kBabelISOLatin1, "a\xC3\xA9\xE2\x82\xAC" "b", -1, kBabelUTF8,
			nullptr, 0, "a\xE9" },
		{ "empty loss text stops", kBabelISOLatin1, "a\xE2\x82\xAC" "b", -1, kBabelUTF8, "", 0,
			"a" },
		{ "nothing representable", kBabelISOLatin1, "\xE2\x82\xAC", -1, kBabelUTF8, nullptr, -1,
			"unchanged" },
		{ "euro in Windows Latin-1", kBabelWindowsLatin1, "\xE2\x82\xAC", -1, kBabelUTF8, nullptr,
			0, "\x80" },
		{ "length limits the text", kBabelUTF8, "\xE9\xE8xyz", 2, kBabelISOLatin1, nullptr, 0,
			"\xC3\xA9\xC3\xA8" },
		{ "invalid UTF-8", kBabelISOLatin1, "a\xC3(", -1, kBabelUTF8, "?", -1, "unchanged" },
		{ "cut UTF-8 sequence", kBabelMacRoman, "ab\xE2\x82", -1, kBabelUTF8, "?", -1,
			"unchanged" },
		{ "cut Japanese pair", kBabelUTF8, "\x93", -1, kBabelMacJapanese, nullptr, -1,
			"unchanged" },
		{ "unknown target", 'xxxx', "abc", -1, kBabelUTF8, nullptr, -1, "unchanged" },
		{ "unknown source", kBabelUTF8, "abc", -1, 'macj', nullptr, -1, "unchanged" },
		{ "equal codes copy unchecked", 'xxxx', "\xFF\xFE", -1, 'xxxx', nullptr, 0, "\xFF\xFE" },
		{ "empty text", kBabelMacRoman, "", -1, kBabelUTF8, nullptr, -1, "unchanged" },
		{ "empty copy", kBabelUTF8, "", -1, kBabelUTF8, nullptr, -1, "unchanged" },
	};
	for (const ConvertCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zString output("unchanged");
		EXPECT_EQ(zBabel::Convert(&output, c.target, c.text, c.length, c.source, c.loss), c.result);
		EXPECT_STREQ(output.String(), c.output);
	}
	EXPECT_EQ(zBabel::Convert(nullptr, kBabelUTF8, "a", -1, kBabelMacRoman, nullptr), -1);
	zString output;
	EXPECT_EQ(zBabel::Convert(&output, kBabelUTF8, nullptr, -1, kBabelMacRoman, nullptr), -1);
}

TEST(zBabel, ConvertToWideGivesUTF16AndAZero)
{
	zBuffer wide;
	ASSERT_EQ(zBabel::ConvertToWide(&wide, "a\xC3\xA9\xF0\x9F\x98\x80", -1, kBabelUTF8), 0);
	// The emoji lies beyond 16 bits and takes a surrogate pair, so three characters give four
	// units and the closing zero: 10 bytes.
	const char16_t kExpected[] = { u'a', 0x00E9, 0xD83D, 0xDE00, 0 };
	ASSERT_EQ(wide.Length(), sizeof kExpected);
	EXPECT_EQ(memcmp(wide.Data(), kExpected, sizeof kExpected), 0);

	// The length of 1 leaves the second byte unread, so the result is one bullet and the zero.
	ASSERT_EQ(zBabel::ConvertToWide(&wide, "\xA5\xDB", 1, kBabelMacRoman), 0);
	const char16_t kBullet[] = { 0x2022, 0 };
	ASSERT_EQ(wide.Length(), sizeof kBullet);
	EXPECT_EQ(memcmp(wide.Data(), kBullet, sizeof kBullet), 0);

	// Unlike Convert, which refuses empty text, this succeeds with just the two-byte zero.
	ASSERT_EQ(zBabel::ConvertToWide(&wide, "", -1, kBabelUTF8), 0);
	ASSERT_EQ(wide.Length(), 2u);
	EXPECT_EQ(reinterpret_cast<const char16_t*>(wide.Data())[0], 0);

	// Neither malformed text after a good character nor an unknown encoding may change the
	// buffer's length.
	zBuffer kept(6);
	EXPECT_EQ(zBabel::ConvertToWide(&kept, "a\xFF", -1, kBabelUTF8), -1);
	EXPECT_EQ(zBabel::ConvertToWide(&kept, "a", -1, 'none'), -1);
	EXPECT_EQ(kept.Length(), 6u);
}

TEST(zBabel, ConvertWideToUTF8)
{
	// The zero inside the array ends the text even when a count reaches past it. Starting at index
	// 2 or 3 with a length of 1 cuts the surrogate pair in half, which must fail.
	const char16_t kText[] = { u'x', 0x00E9, 0xD83D, 0xDE00, 0, u'y' };
	const struct {
		const char* name;
		const char16_t* chars;
		int32_t length;
		int32_t result;
		const char* output;
	} kCases[] = {
		{ "to the zero", kText, -1, 0, "x\xC3\xA9\xF0\x9F\x98\x80" },
		{ "counted", kText, 2, 0, "x\xC3\xA9" },
		{ "zero first", kText + 4, -1, 0, "" },
		{ "zero first, counted", kText + 4, 2, 0, "" },
		{ "zero length", kText, 0, 0, "" },
		{ "lone high surrogate", kText + 2, 1, -1, "unchanged" },
		{ "lone low surrogate", kText + 3, 1, -1, "unchanged" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zString output("unchanged");
		EXPECT_EQ(zBabel::ConvertWideToUTF8(&output, c.chars, c.length), c.result);
		EXPECT_STREQ(output.String(), c.output);
	}
}

TEST(zBabel, ConvertWideToUTF8StopsLookingForTheZero)
{
	// The string has 409,701 units, and each "a" is one byte in UTF-8, so the output length equals
	// the number of units examined.
	std::u16string endless(409601 + 100, u'a');  // no zero among the first 409,601
	zString output;
	ASSERT_EQ(zBabel::ConvertWideToUTF8(&output, endless.c_str(), -1), 0);
	EXPECT_EQ(output.Length(), 409601);
}

struct CompareCase {
	const char* a;
	const char* b;
	uint32_t flags;
	bool match;
};

TEST(zBabel, Compare)
{
	const uint32_t kCase = kBabelIgnoreCase;
	const uint32_t kMarks = kBabelIgnoreDiacritics;
	const uint32_t kIn = kBabelContains;
	// Case and accents are ignored independently, so a pair that differs in both needs both flags.
	// The contains flag looks for b inside a, and a match may cover a different number of
	// characters than b has: ß matches SS.
	const CompareCase kCases[] = {
		{ "\xC3\x89te", "ete", kCase | kMarks, true },
		{ "\xC3\x89te", "ete", 0, false },
		{ "\xC3\x89te", "\xC3\xA9te", kCase, true },
		{ "\xC3\x89te", "ete", kCase, false },          // accents still count
		{ "r\xC3\xA9sum\xC3\xA9", "resume", kMarks, true },
		{ "R\xC3\xA9sum\xC3\xA9", "resume", kMarks, false },  // case still counts
		{ "Hello", "hello", kCase, true },
		{ "Hello", "hello", 0, false },
		{ "Hello", "Help", kCase | kMarks, false },
		{ "e\xCC\x81", "\xC3\xA9", kCase, true },         // composed and decomposed
		{ "\xEF\xBC\xA1\xEF\xBC\xA2", "ab", kCase, true },  // full-width letters
		{ "The Caf\xC3\xA9 Royal", "CAFE", kIn | kCase | kMarks, true },
		{ "The Caf\xC3\xA9 Royal", "CAFE", kIn | kMarks, false },
		{ "The Caf\xC3\xA9 Royal", "Cafe", kIn, false },
		{ "The Caf\xC3\xA9 Royal", "Caf\xC3\xA9", kIn, true },
		{ "abc", "bc", kIn, true },
		{ "abc", "abcd", kIn | kCase, false },           // b not shorter: whole texts
		{ "abc", "ABC", kIn | kCase, true },
		{ "abc", "x", kIn | kCase, false },
		{ "same", "same", 0, true },
		{ "Die Stra\xC3\x9F" "e", "STRASSE", kIn | kCase, true },  // folding changes the length
		{ "\xC3\x98resund", "oresund", kIn | kCase | kMarks, false },  // no mark to remove
		{ "\xC4\xB0stanbul", "istanbul", kCase | kMarks, true },  // dotted capital I
	};
	for (const CompareCase& c : kCases) {
		SCOPED_TRACE(std::string(c.a) + " | " + c.b + " flags " + std::to_string(c.flags));
		// Only equality is checked in the table; the sign of the result is tested separately
		// below.
		EXPECT_EQ(zBabel::Compare(c.a, c.b, c.flags) == 0, c.match);
	}
	EXPECT_LT(zBabel::Compare("a", "b", 0), 0);
	const char* text = "x";
	EXPECT_EQ(zBabel::Compare(text, text, kCase), 0);
	// A null or malformed text must not compare equal to a valid one.
	EXPECT_NE(zBabel::Compare(nullptr, "x", 0), 0);
	EXPECT_NE(zBabel::Compare("x", nullptr, kCase), 0);
	EXPECT_NE(zBabel::Compare("a\xFF", "a", kCase), 0);
}

// Threads compare and convert at once; each must get its own answers (the
// thread sanitizer watches the collators and converters).
TEST(zBabel, ThreadsCompareAndConvertAtOnce)
{
	constexpr int kRounds = 200;
	// Each thread writes only its own element, so the counters need no lock.
	std::vector<int> matches(4, 0);
	std::vector<int> badConversions(4, 0);
	std::vector<std::thread> threads;
	for (size_t t = 0; t < matches.size(); ++t) {
		threads.emplace_back([t, &matches, &badConversions] {
			// Even threads ignore case, odd ones only accents.
			uint32_t flags = t % 2 == 0 ? kBabelIgnoreCase : kBabelIgnoreDiacritics;
			for (int i = 0; i < kRounds; ++i) {
				// The two words differ in case alone, so threads that ignore case match in all 200
				// rounds and those that ignore accents in none.
				if (zBabel::Compare("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", flags) == 0)
					++matches[t];
				zString roman;
				if (zBabel::Convert(&roman, kBabelMacRoman, "\xC3\xA9", -1, kBabelUTF8, nullptr) != 0
					|| roman != "\x8E")
					++badConversions[t];
			}
		});
	}
	// Joining first makes the counters complete and visible to this thread before they are
	// compared.
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(matches, (std::vector<int>{ kRounds, 0, kRounds, 0 }));
	EXPECT_EQ(badConversions, (std::vector<int>{ 0, 0, 0, 0 }));
}
