#include "clTovar.h"

#include <gtest/gtest.h>

#include "zBoot.h"
#include "zRecord.h"
#include "zStringID.h"

namespace {

// The keys are registered at boot under the names XML uses, so a record
// written by field name reads back by ID and the other way round.
TEST(clTovar, KeysCarryTheirFieldNames)
{
	struct Case {
		zVarID id;
		const char* name;
	};
	const Case kCases[] = {
		{'url.', "url"}, {'rect', "rect"}, {'fit.', "fit"}, {'FFam', "font_family"},
		{'FSiz', "font_size"}, {'titl', "title"}, {'text', "text"}, {'tmsc', "timescale"},
		{'dura', "duration"}, {'txID', "text_id"}, {'FSty', "font_style"}, {'shdT', "shadow"},
		{'shdC', "shadow_color"}, {'shdO', "shadow_offset"}, {'shdB', "shadow_blur"},
		{'wdth', "width"}, {'hght', "height"}, {'flow', "flow"}, {'bord', "border"},
		{'gap.', "gap"}, {'#inp', "input_count"}, {'just', "justification"},
		{'dPos', "default_position"}, {'fnID', "font_id"}, {'name', "name"},
		{'lang', "language"},
	};
	zStringID* registry = zStringID::Default();
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(registry->IDForString(c.name, true), c.id);
		EXPECT_STREQ(registry->StringForID(c.id, ""), c.name);
		zRecord record;
		record.SetCString(c.name, "x");
		EXPECT_TRUE(record.ExistsID(c.id));
	}
}

// Starting again, or asking for the module as a dependency, registers
// nothing twice and changes nothing.
TEST(clTovar, RestartKeepsRegistrations)
{
	zBoot::Depends(clTovar::kModuleKey, clTovar::boot_Module);
	clTovar::string_defines();
	EXPECT_EQ(zStringID::ID("font_id"), kTovarFontID);
}

}  // namespace
