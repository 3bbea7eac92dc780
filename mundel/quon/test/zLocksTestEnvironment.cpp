#include <gtest/gtest.h>

#include "zCriticalRW.h"
#include "zThread.h"

namespace {

// Starts the thread module and the reader-writer slot pool on the main
// thread before any test runs, as the foundation module does at boot.
class LocksEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		zThread::Startup();
		zCriticalRW::Startup();
	}
	void TearDown() override
	{
		zCriticalRW::Shutdown();
		zThread::Shutdown();
	}
};

[[maybe_unused]] ::testing::Environment* const gLocksEnvironment =
	::testing::AddGlobalTestEnvironment(new LocksEnvironment);

}  // namespace
