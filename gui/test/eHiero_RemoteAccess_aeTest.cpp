/*
 * Checks how long the event handlers of an eHiero_RemoteAccess_ae stay installed, and how results
 * and errors get into a reply. The first test compares the global handler count and the dispatch
 * answers inside and after one object's lifetime; the second calls the static AddResultToReply
 * with a table of results.
 */
#include <gtest/gtest.h>

#include "eAEClass.h"
#include "eAEManager.h"
#include "eHiero_RemoteAccess_ae.h"

namespace {

eAEDesc HieroLong(int32_t value)
{
	eAEDesc desc;
	desc.SetInt32(value);
	return desc;
}

}  // namespace

TEST(eHiero_RemoteAccess_aeTest, TheEightHandlersLiveAsLongAsTheObjectAndTakeTheClassesWithThem)
{
	const int32_t before = eAEManager::EventHandlerCount();
	eAEDesc event, reply;
	event.CreateRecord();
	{
		eHiero_RemoteAccess_ae remote;
		EXPECT_EQ(remote.Run(nullptr, nullptr), 0);
		EXPECT_EQ(eAEManager::EventHandlerCount(), before + eHiero_RemoteAccess_ae::kHandlerCount);
		EXPECT_EQ(eAEClassManager::Default(false)->ClassCount(), 0) << "no framework classes without an rpc";
		EXPECT_EQ(eAEManager::Dispatch('core', 'clos', event, reply), -1728);
		EXPECT_EQ(eAEManager::Dispatch('core', 'cnte', event, reply), -1728);
		EXPECT_EQ(eAEManager::Dispatch('Tolv', 'Snap', event, reply), -1715);
	}
	// Leaving the block destroyed remote, so the count must be back at its starting value. The
	// same events now answer kErrEventNotHandled, which shows that the -1728 answers above came
	// from its handlers.
	EXPECT_EQ(eAEManager::EventHandlerCount(), before);
	EXPECT_EQ(eAEManager::Dispatch('core', 'clos', event, reply), eAEManager::kErrEventNotHandled);
	EXPECT_EQ(eAEManager::Dispatch('core', 'cnte', event, reply), eAEManager::kErrEventNotHandled);
}

TEST(eHiero_RemoteAccess_aeTest, ResultsAndErrorsInTheReply)
{
	eAEDesc text;
	text.CreateString("no such window", -1);
	eAEDesc flag;
	flag.SetBoolean(true);
	struct Case {
		const char* what;
		eAEDesc result;
		int32_t error;
		int32_t answer;
		uint32_t key;
	} cases[] = {
		{"a result", HieroLong(4), 0, 0, '----'},
		{"a text error", text, -1728, -1728, 'errs'},
		{"a number error", HieroLong(-5), -1728, -1728, 'errn'},
		{"another type with an error", flag, -1728, -10001, 0},
		{"no result", eAEDesc(), -1701, -1701, 0},
	};
	// A flag is neither text nor number, so it cannot be stored as an error: the answer changes
	// from -1728 to -10001 and the reply stays empty. Key 0 in a case means an empty reply.
	for (const Case& c : cases) {
		eAEDesc reply;
		reply.CreateRecord();
		EXPECT_EQ(eHiero_RemoteAccess_ae::AddResultToReply(c.result, reply, c.error), c.answer) << c.what;
		EXPECT_EQ(reply.Count(), c.key != 0 ? 1 : 0) << c.what;
		EXPECT_EQ(reply.KeyAt(0), c.key) << c.what;
	}
	eAEDesc none;
	EXPECT_EQ(eHiero_RemoteAccess_ae::AddResultToReply(HieroLong(1), none, 0), 0);
	EXPECT_TRUE(none.IsNull()) << "a null reply takes nothing";
}
