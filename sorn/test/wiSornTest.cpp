/*
 * Checks that the boot module registers its two field names, that it starts after the foundation
 * whatever the order of registration, and that a device's unique id keeps its empty parts. The
 * start-order test shuts the registry down and boots a fresh one, so it runs in a child process
 * and leaves the registry of the other tests alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "wiDevIterator.h"
#include "wiSorn.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zStringID.h"

namespace {

zBootIncludeModule gSorn(wiSorn::boot_Module);

TEST(wiSorn, BootRegistersTheTwoFieldNames)
{
	zStringID* registry = zStringID::Default();
	EXPECT_EQ(registry->IDForString("wi:quality", true), kWiQuality);
	EXPECT_EQ(registry->IDForString("wi:deinterlace", true), kWiDeinterlace);
	EXPECT_STREQ(registry->StringForID('wiQU', nullptr), "wi:quality");
	EXPECT_STREQ(registry->StringForID('wiDE', nullptr), "wi:deinterlace");
}

// The module order, seen in a fresh registry where the capture module is
// registered before the foundation: its start-up still lets the
// foundation start first.
std::vector<uint32_t> gStarted;

void quon_startup()
{
	gStarted.push_back('quon');
	zQuon::boot_Startup();
}

void sorn_startup()
{
	wiSorn::boot_Startup();
	gStarted.push_back('SORN');
}

int boot_in_a_fresh_registry()
{
	zBoot::Shutdown();
	zBoot sorn(sorn_startup, wiSorn::boot_Shutdown, 'SORN');
	zBoot quon(quon_startup, zQuon::boot_Shutdown, 'quon');
	zBoot::Startup();
	// The whole list is compared, so a start-up that is left out or runs twice fails just like a
	// wrong order.
	const bool ordered = gStarted == std::vector<uint32_t>{'quon', 'SORN'} &&
		zStringID::Default()->IDForString("wi:quality", true) == kWiQuality;
	zBoot::Shutdown();
	return ordered ? 0 : 1;
}

TEST(wiSornDeathTest, StartsAfterTheFoundation)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// _Exit ends the child without static destructors, which would otherwise run after the
	// registry was shut down.
	EXPECT_EXIT(std::_Exit(boot_in_a_fresh_registry()), testing::ExitedWithCode(0), "");
}

TEST(wiDevIterator, UniqueIDKeepsEmptyPlaces)
{
	struct Case {
		const char* name;
		const char* input;
		const char* guid;
		const char* id;
	};
	// A guid may hold colons itself, so an id cannot be split back at each colon.
	const Case kCases[] = {
		{"name", "input", "", "name:input:"},
		{"USB Camera", "", "1234-0", "USB Camera::1234-0"},
		{"Mic", "", "", "Mic::"},
		{"hw", "in", "hw:CARD=A,DEV=0", "hw:in:hw:CARD=A,DEV=0"},
	};
	for (const Case& c : kCases) {
		wiDevIterator::wi_dev dev;
		dev.name = c.name;
		dev.input = c.input;
		dev.guid = c.guid;
		zString id;
		dev.get_unique_id(id);
		EXPECT_STREQ(id.String(), c.id);
	}
}

}  // namespace
