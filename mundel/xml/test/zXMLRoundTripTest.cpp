#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zBuffer.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"
#include "zXMLTestSupport.h"

namespace {

constexpr uint32_t kRoundTripAttrText = zXML::kOptAttributes | zXML::kOptText;
const std::string kWindowFile = zTestPath("Z_TEST_DATA_DIR", "window.xml");

// Runs a shell command with the file's path appended; its standard
// output, and whether it exited 0.
bool run(const std::string& command, std::string* output)
{
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	char block[4096];
	size_t count;
	while ((count = fread(block, 1, sizeof block, pipe)) > 0)
		output->append(block, count);
	return pclose(pipe) == 0;
}

// Both records write the same XML, which is how the system compares
// trees: a value may come back with another type that reads the same (a
// colour with alpha is written as four numbers and read as a rectangle).
void expect_same_tree(const zRecord& a, const zRecord& b)
{
	EXPECT_EQ(zXMLTest::Write(a, kRoundTripAttrText), zXMLTest::Write(b, kRoundTripAttrText));
	ASSERT_EQ(a.VariableCount(), b.VariableCount());
	for (int32_t i = 0; i < a.VariableCount(); i++) {
		zVarID id = a.VariableID(i);
		EXPECT_EQ(id, b.VariableID(i));
		EXPECT_EQ(a.AsColor(id, zColor()), b.AsColor(id, zColor())) << a.VariableName(i);
		EXPECT_EQ(std::string(a.AsCString(id, "")), b.AsCString(id, "")) << a.VariableName(i);
	}
	ASSERT_EQ(a.ChildCount(), b.ChildCount());
	for (int32_t i = 0; i < a.ChildCount(); i++)
		expect_same_tree(*a.Child(static_cast<uint32_t>(i)), *b.Child(static_cast<uint32_t>(i)));
}

// Every document of the test data, read, written and read again with
// each pair of options, gives the tree it gave the first time.
TEST(zXMLRoundTrip, ParseWriteParseGivesTheSameTree)
{
	struct Case {
		uint32_t read;
		uint32_t write;
	};
	const Case cases[] = {
		{kRoundTripAttrText, kRoundTripAttrText},
		{kRoundTripAttrText | zXML::kOptTrimText, kRoundTripAttrText | zXML::kOptIndent},
		{zXML::kOptAttributes, zXML::kOptAttributes | zXML::kOptIndent},
	};
	int32_t documents = 0;
	for (const auto& entry : std::filesystem::directory_iterator(zTestPath("Z_TEST_DATA_DIR"))) {
		if (entry.path().extension() != ".xml")
			continue;
		documents++;
		for (const Case& c : cases) {
			SCOPED_TRACE(testing::Message() << entry.path() << " " << c.read << " " << c.write);
			zRecord first;
			ASSERT_EQ(zXML::ParseFile(c.read, &first, entry.path().c_str()), 0);
			zBuffer written;
			ASSERT_EQ(zXML::RecordToBuffer(&written, &first, c.write, false, true), 0);
			zRecord second;
			ASSERT_EQ(zXML::BufferToRecord(&second, written, c.read), 0);
			expect_same_tree(first, second);
		}
	}
	EXPECT_GE(documents, 2);
	zRecord tree;
	ASSERT_EQ(zXML::ParseFile(kRoundTripAttrText, &tree, kWindowFile.c_str()), 0);
	const zRecord* label = tree.Child(1)->Child(1)->Child(3);
	EXPECT_STREQ(zXML::GetText(label, 0), "Caf\xc3\xa9 \"cr\xc3\xa8me\" <raw> & tail");
	EXPECT_EQ(tree.Child(1)->Child(1)->AsRect("frame", zRect()), zRect(0, 0, 640, 480));
}

TEST(zXMLRoundTrip, EveryTruncationFailsCleanly)
{
	zBuffer file;
	ASSERT_EQ(zFileStream::ReadEntireFile(kWindowFile.c_str(), &file), 0);
	const std::string text(reinterpret_cast<const char*>(file.Data()), file.Length());
	const size_t complete = text.rfind("</app>") + 6;
	for (size_t length = 0; length <= text.size(); length++) {
		zRecord root;
		int32_t result = zXML::ParseBuffer(kRoundTripAttrText, &root, text.data(), static_cast<int32_t>(length));
		ASSERT_EQ(result, length >= complete ? 0 : zerr_failed) << length;
	}
}

// Trees of their own on several threads at once share only the name
// registry, which new attribute names exercise.
TEST(zXMLRoundTrip, ThreadsParseAndWriteTheirOwnTrees)
{
	std::vector<std::thread> threads;
	std::atomic<int32_t> failures{0};
	for (int32_t t = 0; t < 4; t++) {
		threads.emplace_back([t, &failures] {
			for (int32_t i = 0; i < 20; i++) {
				const std::string text = "<a zxml_thread_" + std::to_string(t) + "_" + std::to_string(i)
					+ "=\"1\" shared=\"2\"><b>t</b></a>";
				zRecord root;
				zRecord file;
				if (zXML::ParseBuffer(kRoundTripAttrText, &root, text.c_str(), -1) != 0
					|| zXML::ParseFile(kRoundTripAttrText, &file, kWindowFile.c_str()) != 0
					|| zXMLTest::Write(root, kRoundTripAttrText) != text)
					failures++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
}

// A tree holding what is hardest to write: every kind of value, markup
// characters, line breaks and tabs in attributes, control characters and
// bytes that are not UTF-8.
zRecord* hard_tree()
{
	zRecord* root = new zRecord("doc");
	root->SetCString("markup", "<a href=\"x\">'&'</a>");
	root->SetCString("multi", "two\nlines\tand\r\nmore");
	root->SetCString("control", "bell\x07" "end");
	root->SetCString("broken", "\xff\xfe ok \xc3\xa9");
	root->SetRect("frame", zRect(1, 2, 3, 4));
	root->SetColor("tint", zColor(1, 2, 3, 4));
	root->SetFloat("ratio", 0.25f);
	root->SetInt64("big", 1234567890123LL);
	root->SetBool("flag", true);
	zRecord* child = new zRecord("child");
	zXML::AddTextChild(child, "text <with> & \"quotes\"\x01 and \xc3", -1);
	root->AddChild(child);
	root->AddChild(new zRecord());
	return root;
}

TEST(zXMLRoundTrip, OurOutputIsAcceptedByOtherReaders)
{
	std::unique_ptr<zRecord> tree(hard_tree());
	for (uint32_t options : {kRoundTripAttrText, kRoundTripAttrText | zXML::kOptIndent}) {
		SCOPED_TRACE(options);
		const std::string path = zXMLTest::TempPath("peer.xml");
		ASSERT_EQ(zXML::WriteFile(options, tree.get(), path.c_str(), "\n", 0), 0);
		std::string output;
		EXPECT_TRUE(run("xmllint --noout " + path + " 2>&1", &output)) << output;
		output.clear();
		const std::string script = zXMLTest::TempPath("etree.py");
		FILE* file = fopen(script.c_str(), "w");
		ASSERT_NE(file, nullptr);
		fputs("import sys, xml.etree.ElementTree as E\n"
			"r = E.parse(sys.argv[1]).getroot()\n"
			"sys.stdout.write(r.get('multi') + '|' + r.get('markup') + '|' + r.find('child').text)\n",
			file);
		fclose(file);
		EXPECT_TRUE(run("python3 " + script + " " + path, &output));
		EXPECT_EQ(output, "two\nlines\tand\r\nmore|<a href=\"x\">'&'</a>|"
			"text <with> & \"quotes\"  and \xef\xbf\xbd");
	}
}

}  // namespace
