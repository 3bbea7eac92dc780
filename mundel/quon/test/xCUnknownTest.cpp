/*
 * Checks the reference counting and interface lookup of xCUnknown through a small object that
 * answers two interfaces and reports its own deletion. An object starts with its creator's
 * reference, each successful query that hands out a pointer adds one, and the release that reaches
 * zero deletes it. The tests follow that count by hand, on one thread and then on several.
 */
#include "xCUnknown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "jigPlugin.h"
#include "jigTestProbe.h"

namespace {

constexpr const char* kDiagnostic = "xCUnknown::~xCUnknown failed 32 Bit.\n";

// Answers both test interfaces; tells through *deleted when it goes.
class Probe : public xCObject<jigXIPluginInfo, jigTestXIEcho> {
public:
	explicit Probe(bool* deleted = nullptr) : fDeleted(deleted) {}
	~Probe() override
	{
		if (fDeleted != nullptr)
			*fDeleted = true;
	}

	// The casts matter because each interface is a separate base sub-object: a void* taken from
	// the wrong one would call through the wrong function table. Names not matched here go on to
	// the base class.
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
		if (CompareInterfaceName(name, kjigTestXIEcho))
			return GetInterface(static_cast<jigTestXIEcho*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t Info(const char**, const char**, const char**) override { return 0; }
	int32_t Version(const char**, uint32_t*, uint32_t*, uint32_t*) override { return 0; }
	const char* Name() override { return "probe"; }

private:
	bool* fDeleted;
};

// The current count, read without changing it.
int32_t count_of(xCUnknown& object)
{
	object.Concrete_AddRef();
	return object.Concrete_Release();
}

}  // namespace

TEST(xCUnknown, QueryInterfaceAnswersByNameAndCountsReferences)
{
	struct Case {
		const char* name;
		bool withOut;
		int32_t result;
		int32_t countAfter;
	};
	const Case kCases[] = {
		{"jigXIPluginInfo", true, 0, 2},
		{"jigTestXIEcho", true, 0, 2},
		{"jigXIPluginInfo", false, 0, 1},  // only asks whether it exists
		{"jigxipluginInfo", true, -1, 1},  // names compare byte for byte
		{"roXIDisplay", true, -1, 1},
		{nullptr, true, -1, 1},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		bool deleted = false;
		Probe* object = new Probe(&deleted);
		// A non-null marker distinguishes an output that was set to null from one never written.
		void* out = reinterpret_cast<void*>(1);
		EXPECT_EQ(object->QueryInterface(c.name, c.withOut ? &out : nullptr), c.result);
		EXPECT_EQ(count_of(*object), c.countAfter);
		if (!c.withOut) {
			EXPECT_EQ(out, reinterpret_cast<void*>(1));
		} else if (c.result == 0) {
			// The interface handed out is the object's own sub-object, and
			// its reference goes back through it.
			auto* iface = static_cast<xIUnknown*>(out);
			EXPECT_EQ(iface->Release(), 1);
		} else {
			EXPECT_EQ(out, nullptr);
		}
		EXPECT_EQ(object->Concrete_Release(), 0);
		EXPECT_TRUE(deleted);
	}
}

TEST(xCUnknown, InterfacesReachTheirOwnOperations)
{
	Probe* object = new Probe;
	void* out = nullptr;
	ASSERT_EQ(object->QueryInterface(kjigTestXIEcho, &out), 0);
	auto* echo = static_cast<jigTestXIEcho*>(out);
	EXPECT_STREQ(echo->Name(), "probe");
	// Asked through one interface, the object hands out another.
	void* info = nullptr;
	ASSERT_EQ(echo->QueryInterface(kjigXIPluginInfo, &info), 0);
	EXPECT_EQ(info, static_cast<jigXIPluginInfo*>(object));
	// The creator, the echo query and the info query hold three references, so this one makes
	// four. The releases below go through different interfaces yet lower the same count.
	EXPECT_EQ(echo->AddRef(), 4);
	EXPECT_EQ(static_cast<jigXIPluginInfo*>(info)->Release(), 3);
	EXPECT_EQ(echo->Release(), 2);
	EXPECT_EQ(echo->Release(), 1);
	EXPECT_EQ(object->Release(), 0);
}

TEST(xCUnknown, DiagnosticOnlyWhenDeletedWithReferencesLeft)
{
	testing::internal::CaptureStdout();
	bool deleted = false;
	(new Probe(&deleted))->Release();
	EXPECT_TRUE(deleted);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

	testing::internal::CaptureStdout();
	{
		// The destructor runs with the count still at 1, which is what triggers the message.
		Probe stacked;  // gone at the end of the scope, its creator's reference unreleased
	}
	EXPECT_EQ(testing::internal::GetCapturedStdout(), kDiagnostic);
}

TEST(xCUnknown, CountsStayExactAcrossThreads)
{
	bool deleted = false;
	Probe* object = new Probe(&deleted);
	constexpr int kThreads = 4;
	constexpr int kRounds = 20000;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([object] {
			// Each round gives back what it takes, so the count must return to 1 whatever the
			// interleaving. A lost update would delete the object early or leave the last Release
			// above zero.
			for (int i = 0; i < kRounds; i++) {
				void* out = nullptr;
				if (object->QueryInterface(kjigTestXIEcho, &out) == 0)
					static_cast<xIUnknown*>(out)->Release();
				object->AddRef();
				object->Release();
			}
		});
	for (std::thread& thread : threads)
		thread.join();
	// The creator's reference keeps the object alive until the threads have joined.
	EXPECT_FALSE(deleted);
	EXPECT_EQ(object->Release(), 0);
	EXPECT_TRUE(deleted);
}
