#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cBonjour.h"
#include "cTestSupport.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zRunLoop.h"
#include "zTime.h"

namespace {

struct Note {
	uint32_t what;
	std::string host;
	std::string service;
	int32_t port;
};

// Keeps what it is told; delivered on the test's thread.
class Collector : public zObserver {
public:
	// Only the notes of the published service's port: a service an earlier
	// test registered may still come and go in the daemon's cache.
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		if (message->AsInt32("port", 0) == 7373)
				fNotes.push_back({what, message->AsCString("host", ""), message->AsCString("service", ""),
				message->AsInt32("port", 0)});
	}
	int32_t Count(uint32_t what) const
	{
		int32_t count = 0;
		for (const Note& note : fNotes)
			count += note.what == what;
		return count;
	}
	std::vector<Note> fNotes;
};

TEST(cBonjour, ServiceTypesAndRefusedArguments)
{
	zString type;
	EXPECT_STREQ(cBonjour::TCPServiceType(type, "tolv-presenter"), "_tolv-presenter._tcp.");
	cBonjour bonjour;
	for (const char* bad : {"tolv-presenter._tcp.", "_tolv-presenter", "_tolv-presenter._sctp."}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(bonjour.StartObserving(1, bad), -1);
	}
	EXPECT_EQ(bonjour.StartObserving(0, "_tolv-presenter._tcp."), -1);
	EXPECT_EQ(bonjour.Service_Unregister("_tolv-presenter._tcp.", 7272), -1);  // none registered
}

// A private avahi-daemon and bus in a network namespace of the test's
// own, reachable through the bus socket only. One pair per process: the
// bus library reads the system bus address once.
class cBonjourDaemonTest : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		char pattern[] = "/tmp/minsel-bonjour-XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			return;
		gDir = pattern;
		setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + gDir + "/bus").c_str(), 1);
		setenv("AVAHI_COMPAT_NOWARN", "1", 1);
		gDaemons = new cTestPeer("unshare -n -m sh \"$DATA/bonjour_peer.sh\" '" + gDir + "'");
	}
	static void TearDownTestSuite()
	{
		delete gDaemons;
		gDaemons = nullptr;
		std::string ignored;
		if (!gDir.empty())
			cTestRun("rm -rf '" + gDir + "'", &ignored);
	}
	void SetUp() override
	{
		if (gDaemons == nullptr || !gDaemons->IsRunning())
			GTEST_SKIP() << "no private avahi-daemon could start here (it needs unshare, dbus-daemon "
							"and avahi-daemon); Bonjour is not exercised";
		cBonjour::TCPServiceType(fType, "tolv-presenter");
		fHandler.AddObserver(&fFirst);
		fHandler.AddObserver(&fSecond);
	}
	void TearDown() override
	{
		fFirst.RemoveFromOwner();
		fSecond.RemoveFromOwner();
	}
	// Runs the loop and delivers notes until done says so or 10 s pass.
	template <class Done>
	bool pump_until(Done done)
	{
		int64_t end = zTime::MicroNow() + 10000000;
		while (!done()) {
			if (zTime::MicroNow() > end)
				return false;
			zRunLoop::Current()->RunOnce(50000);
			while (fHandler.ObserveOneMessage() == 0) {
			}
		}
		return true;
	}

	static inline std::string gDir;
	static inline cTestPeer* gDaemons = nullptr;
	zString fType;
	zObserverHandler fHandler{"bonjour test"};
	Collector fFirst;
	Collector fSecond;
};

TEST_F(cBonjourDaemonTest, RegisteredServiceIsBrowsable)
{
	ASSERT_TRUE(cBonjour::SystemHasBonjour());
	cBonjour bonjour;
	ASSERT_EQ(bonjour.Service_Register(fType, 7272, "ignored"), 0);
	std::string seen;
	EXPECT_TRUE(pump_until([&] {
		cTestRun("avahi-browse -rtp _tolv-presenter._tcp 2>/dev/null", &seen);
		return seen.find(";7272;") != std::string::npos;
	})) << seen;
	EXPECT_EQ(bonjour.Service_Unregister("_tolv-presenter", 0), 0);
	EXPECT_EQ(bonjour.Service_Unregister("_tolv-presenter", 0), -1);
}

// Every observer hears of the service once when it comes and once when
// it goes, the departure naming the host and port of the arrival.
TEST_F(cBonjourDaemonTest, PublishedServiceComesAndGoes)
{
	cBonjour bonjour;
	ASSERT_EQ(bonjour.StartObserving(fFirst.ObserverID(), fType), 0);
	ASSERT_EQ(bonjour.StartObserving(fSecond.ObserverID(), fType), 0);
	auto publisher = std::make_unique<cTestPeer>("avahi-publish -s minsel-test _tolv-presenter._tcp 7373 2>&1");
	ASSERT_TRUE(publisher->IsRunning());
	ASSERT_TRUE(pump_until([&] { return fFirst.Count('cBj+') == 1 && fSecond.Count('cBj+') == 1; }));
	publisher.reset();
	ASSERT_TRUE(pump_until([&] { return fFirst.Count('cBj-') == 1 && fSecond.Count('cBj-') == 1; }));
	for (const Collector* collector : {&fFirst, &fSecond}) {
		ASSERT_EQ(collector->fNotes.size(), 2u);
		const Note& added = collector->fNotes[0];
		const Note& removed = collector->fNotes[1];
		EXPECT_EQ(added.what, 'cBj+');
		EXPECT_EQ(added.port, 7373);
		EXPECT_EQ(added.service, fType.String());
		EXPECT_FALSE(added.host.empty());
		EXPECT_EQ(removed.host, added.host);
		EXPECT_EQ(removed.port, added.port);
	}
	bonjour.StopObserving(fFirst.ObserverID());
	bonjour.StopObserving(fSecond.ObserverID());
}

}  // namespace
