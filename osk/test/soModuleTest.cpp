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

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gScene(soModule_Bind);

TEST(soModule, RegistersTheObjectFieldNames)
{
	EXPECT_EQ(zStringID::ID("obj_pos"), kSoFieldPosition);
	EXPECT_EQ(zStringID::ID("obj_trans"), kSoFieldOpacity);
	EXPECT_STREQ(zStringID::Default()->StringForID(kSoFieldBorderDecor, nullptr), "border_decor");
	EXPECT_STREQ(zStringID::Default()->StringForID(kSoFieldBuildInOut, nullptr), "obj_build_in_out");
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
