#include <gtest/gtest.h>

#include "zQuonStrings.h"
#include "zStringID.h"
#include "zVariable.h"

namespace {

// Starts typed values and string IDs, and registers the foundation's
// field names, as the foundation module does at boot.
class RecordsEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		zVariable::Startup();
		zStringID::Startup();
		zQuon::string_defines();
	}
	void TearDown() override
	{
		zStringID::Shutdown();
		zVariable::Shutdown();
	}
};

[[maybe_unused]] ::testing::Environment* const gRecordsEnvironment =
	::testing::AddGlobalTestEnvironment(new RecordsEnvironment);

}  // namespace
