/*
 * Checks that binding the scene module registers its object field names, that the scene extents
 * keep their values, and that soObjectAccessor hands back the very record it was given. The name
 * lookups depend on the two boot objects constructed before the tests run.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "soModule.h"
#include "soObjectAccessor.h"
#include "soObjectKeys.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"
#include "zStringID.h"

namespace {

// Objects in one source file are constructed in the order declared, so zQuon's module is handed
// over before the scene module.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gScene(soModule_Bind);

TEST(soModule, RegistersTheTenObjectFieldNamesBothWays)
{
	struct Case {
		const char* name;
		zVarID id;
	};
	const Case cases[] = {
		{ "obj_build_in_out", 'soBl' }, { "obj_pos", 'soPo' }, { "obj_rot", 'soRo' },
		{ "obj_scale", 'soSc' }, { "obj_rot_off", 'soVo' }, { "obj_trans", 'soST' },
		{ "obj_draw_mode", 'soDM' }, { "obj_scroll_pos", 'soFP' }, { "obj_crop_rect", 'soCR' },
		{ "border_decor", 'soBD' },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(zStringID::ID(c.name), c.id);
		EXPECT_STREQ(zStringID::Default()->StringForID(c.id, nullptr), c.name);
	}
	EXPECT_EQ(kSoSceneWidth, 7.2f);
	EXPECT_EQ(kSoSceneHeight, 4.8f);
}

TEST(soObjectAccessor, BorrowsTheRecordItIsPointedAt)
{
	soObjectAccessor accessor;
	EXPECT_EQ(accessor.GetRecord(), nullptr);
	zRecord record;
	accessor.SetRecord(&record);
	EXPECT_EQ(accessor.GetRecord(), &record);
}

}  // namespace
