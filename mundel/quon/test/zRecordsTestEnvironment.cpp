#include <gtest/gtest.h>

#include "zQuonStrings.h"
#include "zStringID.h"

namespace {

// Starts string IDs and registers the foundation's
// field names, as the foundation module does at boot.
class RecordsEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		zStringID::Startup();
		zQuon::string_defines();
	}
	void TearDown() override
	{
		zStringID::Shutdown();
	}
};

[[maybe_unused]] ::testing::Environment* const gRecordsEnvironment =
	::testing::AddGlobalTestEnvironment(new RecordsEnvironment);

}  // namespace
