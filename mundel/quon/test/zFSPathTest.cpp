/*
 * Checks how a path object trims, extends and climbs its text, and what it answers about it. A
 * table of single edits runs through one helper, which builds a path, applies one operation and
 * hands back the resulting text for comparison. The later tests cover what single edits cannot
 * show: several steps on one object, copies that must not share text, and the static helpers that
 * work on plain character pointers.
 */
#include "zFSPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class FSPathOp { kNone, kChild, kParent, kStripExtension, kStripTrailing, kLocalStyle, kVolumeRoot };

struct EditCase {
	const char* start;
	FSPathOp op;
	const char* name;  // for kChild
	const char* result;
};

const EditCase kEdits[] = {
	// Construction drops exactly one trailing separator.
	{"/Users/x/", FSPathOp::kNone, nullptr, "/Users/x"},
	{"/", FSPathOp::kNone, nullptr, ""},
	{"a//", FSPathOp::kNone, nullptr, "a/"},
	{nullptr, FSPathOp::kNone, nullptr, ""},
	// Children: one leading separator of a longer name goes, and one trailing.
	{"/", FSPathOp::kChild, "Users", "/Users"},
	{"a", FSPathOp::kChild, "/b", "a/b"},
	{"a", FSPathOp::kChild, "b/", "a/b"},
	{"a", FSPathOp::kChild, "b/c", "a/b/c"},
	{"", FSPathOp::kChild, "tmp", "/tmp"},
	{"a", FSPathOp::kChild, "", "a"},
	{"a", FSPathOp::kChild, nullptr, "a"},
	// Parents: up to and including the last separator.
	{"/Users/x/", FSPathOp::kParent, nullptr, "/Users"},
	{"/Users", FSPathOp::kParent, nullptr, ""},
	{"file", FSPathOp::kParent, nullptr, ""},
	{"", FSPathOp::kParent, nullptr, ""},
	// Extensions come off the last component only.
	{"a/b.tar.gz", FSPathOp::kStripExtension, nullptr, "a/b.tar"},
	{"dir.d/file", FSPathOp::kStripExtension, nullptr, "dir.d/file"},
	{"dir/file.", FSPathOp::kStripExtension, nullptr, "dir/file"},
	{"movie.mov", FSPathOp::kStripExtension, nullptr, "movie"},
	{"a/b", FSPathOp::kStripTrailing, nullptr, "a/b"},
	{"C:\\Movies\\clip.mov", FSPathOp::kLocalStyle, nullptr, "C:/Movies/clip.mov"},
	{"/a/b", FSPathOp::kVolumeRoot, nullptr, "/a/b"},
};

std::string edited(const EditCase& c)
{
	zFSPath path(c.start);
	// Stays null for operations that hand nothing back, which skips the check below. For the
	// others that check compares addresses, so an editor has to return the path's own text and not
	// an equal copy.
	const char* returned = nullptr;  // the editors that answer hand out the text
	switch (c.op) {
	case FSPathOp::kNone:
		break;
	case FSPathOp::kChild:
		returned = path.GoChild(c.name);
		break;
	case FSPathOp::kParent:
		returned = path.GoParent();
		break;
	case FSPathOp::kStripExtension:
		returned = path.StripFileExtension();
		break;
	case FSPathOp::kStripTrailing:
		path.StripTrailingDirectory();
		break;
	case FSPathOp::kLocalStyle:
		path.ConvertStringToLocalPathStyle();
		break;
	case FSPathOp::kVolumeRoot:
		path.GoPathVolumeRoot();
		break;
	}
	if (returned != nullptr) {
		EXPECT_EQ(returned, path.String());
	}
	// Checked after each edit, so an operation that cuts or extends the text without updating the
	// length is caught.
	EXPECT_EQ(path.Length(), int32_t(std::string(path.String()).size()));
	return path.String();
}

}  // namespace

TEST(zFSPath, EditsComponentByComponent)
{
	for (const EditCase& c : kEdits) {
		// A std::string cannot be built from a null pointer, so the null start and the absent
		// names are replaced before tracing.
		SCOPED_TRACE(std::string(c.start != nullptr ? c.start : "(null)") + " op "
			+ std::to_string(int(c.op)) + " " + (c.name != nullptr ? c.name : ""));
		EXPECT_EQ(edited(c), c.result);
	}
}

TEST(zFSPath, ParentsClimbToTheEmptyPath)
{
	// Construction drops the last separator, so the first parent is "/Users" and not "/Users/x".
	// The second is the empty text, which stands for the root: adding "Users" to it gives "/Users"
	// again.
	zFSPath path("/Users/x/");
	EXPECT_STREQ(path.GoParent(), "/Users");
	EXPECT_STREQ(path.GoParent(), "");
	EXPECT_STREQ(path.GoChild("Users"), "/Users");
}

TEST(zFSPath, CopiesAndAssignmentsKeepTheInvariant)
{
	zFSPath original("/a/b/");
	zFSPath copy(original);
	zFSPath assigned;
	assigned = zString("/c/d/");
	EXPECT_STREQ(copy, "/a/b");
	EXPECT_STREQ(assigned, "/c/d");
	assigned = "/e/";
	EXPECT_STREQ(assigned, "/e");
	assigned = original;
	EXPECT_STREQ(assigned, "/a/b");
	// Edits the copy after the original was also assigned elsewhere; the original must still read
	// "/a/b".
	copy.GoChild("c");
	EXPECT_STREQ(original, "/a/b");  // values, not shared text
}

TEST(zFSPath, AnswersLeafAndExtension)
{
	struct Case {
		const char* path;
		const char* leaf;
		const char* extension;
	};
	const Case kCases[] = {
		{"a/b.tar.gz", "b.tar.gz", "gz"},
		{"dir.d/file", "file", ""},
		{"file", "file", ""},
		{"/x/.hidden", ".hidden", "hidden"},
		{"/x/y/", "y", ""},
		{"", "", ""},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.path);
		zFSPath path(c.path);
		EXPECT_STREQ(path.GetLeaf(), c.leaf);
		EXPECT_STREQ(path.GetExtension(), c.extension);
	}
	// The static form stops at the given length and points into the text.
	const char* text = "clip.mov.part";
	// The first 8 characters are "clip.mov", so the dot at index 4 counts and the one at index 8
	// does not. The answer starts at index 5 but runs on to the terminator, hence "mov.part".
	EXPECT_STREQ(zFSPath::GetExtension(text, 8), "mov.part");
	// A length of -1 means the whole text, where the last dot is at index 8. The addresses are
	// compared, so the answer must point into the caller's text.
	EXPECT_EQ(zFSPath::GetExtension(text, -1), text + 9);
	EXPECT_STREQ(zFSPath::GetExtension(nullptr), "");
}

TEST(zFSPath, HasExtensionComparesExactly)
{
	struct Case {
		const char* path;
		const char* extension;
		bool has;
	};
	// The extension is given without its dot and case matters. A name without an extension matches
	// the empty one, while null on either side matches nothing.
	const Case kCases[] = {
		{"x.xml", "xml", true},
		{"x.XML", "xml", false},
		{"x.xml", ".xml", false},
		{"a.plugin/", "plugin", true},
		{"noext", "", true},
		{nullptr, "xml", false},
		{"x.xml", nullptr, false},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " " + (c.extension ? c.extension : "(null)"));
		EXPECT_EQ(zFSPath::HasExtension(c.path, c.extension), c.has);
	}
}

TEST(zFSPath, LocalStyleInPlaceWithinLength)
{
	// An array and not a pointer to a literal, because the conversion writes into it. Length 3
	// covers the first backslash at index 1 but not the second at index 3.
	char text[] = "a\\b\\c";
	zFSPath::ConvertStringToLocalPathStyle(text, 3);
	EXPECT_STREQ(text, "a/b\\c");
	zFSPath::ConvertStringToLocalPathStyle(text);
	EXPECT_STREQ(text, "a/b/c");
	EXPECT_STREQ(zFSPath::DirectoryString(), "/");
	EXPECT_EQ(zFSPath::fDirStringLen, 1);
}
