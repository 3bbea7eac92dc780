/*
 * Checks how a command line, given as an argument array or as one string, becomes a numbered
 * record, and how switches and values are looked up in it. Each test parses into a zRecord and
 * then reads it back through zCmdLine, so Parse has to come first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zCmdLine.h"
#include "zRecord.h"

namespace {

std::vector<std::string> arguments(const zRecord& record)
{
	std::vector<std::string> kept;
	// These indexes start at 0, while the record itself numbers its fields from 1.
	for (int32_t i = 0; i < record.VariableCount(); i++)
		kept.push_back(zCmdLine::Arg_IdxAsCString(&record, i, "(missing)"));
	return kept;
}

TEST(zCmdLine, KeepsArgumentsButThePathAndDesktopNoise)
{
	const char* argv[] = {"/opt/studio/bin/studio", "-psn_0_123", "-m", " \t", "a.mov", "", "-v"};
	zRecord record;
	record.SetInt32(99, 5);  // parsing starts from an empty record
	// Of seven arguments the path, the -psn_ one and the two blank ones are dropped, which leaves
	// three.
	zCmdLine::Parse(&record, 7, argv, true);
	EXPECT_EQ(arguments(record), (std::vector<std::string>{"-m", "a.mov", "-v"}));
	EXPECT_STREQ(record.AsCString(1, ""), "-m");
	EXPECT_STREQ(zCmdLine::Arg_AsCString(&record, "-m", "none"), "a.mov");
	EXPECT_STREQ(zCmdLine::Arg_AsCString(&record, "-v", "none"), "none");  // last: no value
	EXPECT_STREQ(zCmdLine::Arg_AsCString(&record, "-x", "none"), "none");
	EXPECT_FALSE(zCmdLine::SwitchExists(&record, 'm'));  // it has a value
	EXPECT_TRUE(zCmdLine::SwitchExists(&record, 'v'));
	EXPECT_STREQ(zCmdLine::Arg_IdxAsCString(&record, 3, "def"), "def");
	EXPECT_STREQ(zCmdLine::Arg_IdxAsCString(&record, -1, "def"), "def");

	const char* first[] = {"-psn_0_1", "/path/program", "doc.kbrt"};
	// The program path is still recognised and dropped when a -psn_ argument stands before it.
	zCmdLine::Parse(&record, 3, first, true);
	EXPECT_EQ(arguments(record), (std::vector<std::string>{"doc.kbrt"}));
}

TEST(zCmdLine, SwitchesAndValues)
{
	const char* argv[] = {"-v", "-m", "x", "-port", "7272", "-tq"};
	zRecord record;
	// With false no program path is expected, so the first argument is kept.
	zCmdLine::Parse(&record, 6, argv, false);
	EXPECT_TRUE(zCmdLine::SwitchExists(&record, 'v'));
	EXPECT_FALSE(zCmdLine::SwitchExists(&record, 'x'));
	EXPECT_TRUE(zCmdLine::SwitchExists(&record, 'q'));
	// Letters may share one argument: "-tq" sets both t and q, as no value follows it.
	EXPECT_TRUE(zCmdLine::SwitchExists(&record, 't'));  // "-tq" is last
	EXPECT_FALSE(zCmdLine::SwitchExists(&record, 'r'));  // only in "-port", which has a value
	EXPECT_EQ(zCmdLine::Arg_AsInt32(&record, "-port", 0), 7272);
	EXPECT_EQ(zCmdLine::Arg_AsInt32(&record, "-nothing", -1), -1);
}

TEST(zCmdLine, SplitsALine)
{
	struct Case {
		const char* line;
		std::vector<std::string> words;
	};
	const Case cases[] = {
		{"a \"b c\" d", {"a", "b c", "d"}},
		{"x'y z'", {"y", "z"}},
		{"one\ttwo\nthree  four", {"one", "two", "three", "four"}},
		{"\"tab\tand\nbreak\"", {"tab\tand\nbreak"}},
		{"cr\rstays", {"cr\rstays"}},
		{"-psn_0_9 keep \"\" ''", {"keep"}},
		{"\"unclosed quote", {"unclosed quote"}},
		{"", {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		zRecord record;
		zCmdLine::Parse(&record, c.line, false);
		EXPECT_EQ(arguments(record), c.words);
	}
	zRecord record;
	// With true the first word of the line is dropped like a program path, and -f then takes the
	// word after it.
	zCmdLine::Parse(&record, "program -f doc.kbrt", true);
	EXPECT_STREQ(zCmdLine::Arg_AsCString(&record, "-f", ""), "doc.kbrt");
}

}  // namespace
