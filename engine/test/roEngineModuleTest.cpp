/*
 * Looks names and ids up in the default zStringID registry to show that the engine's field table
 * and the media module's keys were registered at boot.
 */
#include <gtest/gtest.h>

#include "moMediaKeys.h"
#include "roFieldIDs.h"
#include "zStringID.h"

// The test environment boots 'quon', 'pilt' and 'TAMB'.

TEST(roEngineModule, ResolvesEveryFieldBothWays)
{
	zStringID* ids = zStringID::Default();
	ASSERT_EQ(kRoFieldNameCount, 52);
	for (int32_t i = 0; i < kRoFieldNameCount; i++) {
		const roFieldName& field = kRoFieldNames[i];
		SCOPED_TRACE(field.name);
		EXPECT_EQ(ids->IDForString(field.name, true), field.id);
		EXPECT_STREQ(ids->StringForID(field.id, nullptr), field.name);
	}
	// The loop only holds the table against the registry; these literals pin two of the ids
	// themselves.
	EXPECT_EQ(ids->IDForString("action_flags", true), zVarID('racf'));
	EXPECT_STREQ(ids->StringForID('DvAR', nullptr), "device_aspect_ratio");
}

TEST(roEngineModule, LinkFieldHasNoName)
{
	EXPECT_EQ(zStringID::Default()->StringForID(kRoFieldLinkID, nullptr), nullptr);
}

TEST(roEngineModule, MediaModuleStartedWithIt)
{
	EXPECT_EQ(zStringID::Default()->IDForString("mo_width", true), kMoWidth);
}
