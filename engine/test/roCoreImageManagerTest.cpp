/*
 * Checks which of the manager's four entries a loan gets, without a renderer or GL: contexts are
 * mere addresses, the catalogue is a fake and time comes from the test clock. An entry is found
 * again by key and context together; when none matches and all are taken, the context decides
 * which one is given up. Tests write stamps into entries as marks: a kept entry still shows its
 * mark, a retaken one shows -1.
 */
#include <gtest/gtest.h>

#include <string>

#include "roCoreImageManager.h"
#include "roFilterChain.h"
#include "roTestClock.h"
#include "xRef.h"

namespace {

// Knows two transitions.
class roFakeCatalogue : public roImageFilterCatalogue {
public:
	std::unique_ptr<roImageFilter> Make(const char* name) override
	{
		const std::string wanted = name;
		if (wanted != "CIPageCurlTransition" && wanted != "CIDissolveTransition")
			return nullptr;
		// Angle 0 and radius 100 differ on purpose from the -0.6283185 and 70 expected later,
		// which shows that the manager sets its own starting values on a new page curl.
		return std::make_unique<roTableFilter>(name, nullptr,
			std::vector<roFilterAttribute>{
				{ "inputTime", nullptr, roFilterAttribute::kTime, 0, 1, 0 },
				{ "inputAngle", nullptr, roFilterAttribute::kAngle, -3.14f, 3.14f, 0 },
				{ "inputRadius", nullptr, roFilterAttribute::kDistance, 0, 400, 100 } });
	}
};

// Only the addresses are used, as two distinct contexts; the values are not read.
const int kContext1 = 1;
const int kContext2 = 2;

class roCoreImageManagerTest : public ::testing::Test {
protected:
	// A loan at the next tick of the test clock, given back at once.
	roCoreImageContextEntry* Borrow(int32_t key, const void* context, const char* name = "")
	{
		// Moves on before each loan so that no two share a time, which keeps the least recently
		// used entry unambiguous.
		gTestNowMicros += 1000;
		roCoreImageContextEntry* entry = nullptr;
		EXPECT_EQ(fManager->GetContext(key, name, context, &entry), 0);
		if (entry != nullptr) {
			EXPECT_EQ(fManager->ReleaseContext(entry), 0);
		}
		return entry;
	}
	int32_t Index(const roCoreImageContextEntry* entry) const
	{
		for (int32_t i = 0; i < roCoreImageManager::kEntries; i++) {
			if (&fManager->Entry(i) == entry)
				return i;
		}
		return -1;
	}

	roFakeCatalogue fCatalogue;
	xRef<roCoreImageManager> fManager{ new roCoreImageManager(&fCatalogue, &test_now) };
};

TEST_F(roCoreImageManagerTest, TwoRenderersAlternatingKeepTheirEntries)
{
	roCoreImageContextEntry* a = Borrow(11, &kContext1);
	a->state->imageA.stamp = 5;
	roCoreImageContextEntry* b = Borrow(12, &kContext1);
	b->state->imageA.stamp = 6;
	EXPECT_NE(a, b);
	for (int32_t i = 0; i < 3; i++) {
		EXPECT_EQ(Borrow(11, &kContext1), a);
		EXPECT_EQ(Borrow(12, &kContext1), b);
	}
	EXPECT_EQ(a->state->imageA.stamp, 5);
	EXPECT_EQ(b->state->imageA.stamp, 6);
}

TEST_F(roCoreImageManagerTest, FifthRendererTakesTheLastSameContextEntryWithImagesReset)
{
	for (int32_t key = 11; key <= 14; key++)
		Borrow(key, &kContext1, "CIDissolveTransition")->state->imageA.stamp = key;
	const roImageFilter* filter = fManager->Entry(3).state->transition.get();
	// Keys 11 to 14 filled entries 0 to 3. Within one context the last entry is given up, although
	// it is the most recently used and entry 0 the oldest.
	roCoreImageContextEntry* taken = Borrow(15, &kContext1, "CIDissolveTransition");
	EXPECT_EQ(Index(taken), 3);
	EXPECT_EQ(taken->key, 15);
	EXPECT_EQ(taken->filterStamp, -1);
	EXPECT_EQ(taken->state->imageA.stamp, -1);
	EXPECT_EQ(taken->state->transition.get(), filter);  // same name: the filter stays
	EXPECT_EQ(fManager->Entry(2).state->imageA.stamp, 13);
}

TEST_F(roCoreImageManagerTest, SecondContextTakesTheLeastRecentlyUsedEntry)
{
	for (int32_t key = 11; key <= 14; key++)
		Borrow(key, &kContext1);
	Borrow(11, &kContext1);  // entry 0 is now the newest; entry 1 the oldest
	// Key 11 is in entry 0, but under the other context, so it does not match. The oldest loan is
	// then key 12's, in entry 1.
	roCoreImageContextEntry* taken = Borrow(11, &kContext2, "CIPageCurlTransition");
	EXPECT_EQ(Index(taken), 1);
	EXPECT_EQ(taken->context, &kContext2);
	ASSERT_NE(taken->state->transition, nullptr);  // the name changed: a new filter
	float angle = 0.0f;
	float radius = 0.0f;
	taken->state->transition->GetFloat("inputAngle", &angle);
	taken->state->transition->GetFloat("inputRadius", &radius);
	EXPECT_FLOAT_EQ(angle, -0.6283185f);
	EXPECT_FLOAT_EQ(radius, 70.0f);
	EXPECT_EQ(Borrow(16, &kContext2, "CINoSuchTransition")->state->transition, nullptr);
}

TEST_F(roCoreImageManagerTest, FifthLoanIsRefusedAndKeyZeroTakesEntryZero)
{
	roCoreImageContextEntry* lent[4] = {};
	for (int32_t i = 0; i < 4; i++)
		ASSERT_EQ(fManager->GetContext(21 + i, "", &kContext1, &lent[i]), 0);
	roCoreImageContextEntry* none = nullptr;
	EXPECT_EQ(fManager->GetContext(25, "", &kContext1, &none), -1);
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(fManager->GetContext(0, "", &kContext1, &none), -1);  // entry 0 is out
	for (roCoreImageContextEntry* entry : lent)
		fManager->ReleaseContext(entry);
	EXPECT_EQ(fManager->ReleaseContext(nullptr), -22);

	lent[0]->filterStamp = 9;
	roCoreImageContextEntry* zero = nullptr;
	// Key 0 takes entry 0 as it stands: even from another context, its key 21 and filter stamp 9
	// are left alone.
	ASSERT_EQ(fManager->GetContext(0, "", &kContext2, &zero), 0);
	EXPECT_EQ(Index(zero), 0);
	EXPECT_EQ(zero->key, 21);
	EXPECT_EQ(zero->filterStamp, 9);
	fManager->ReleaseContext(zero);

	void* iface = nullptr;
	ASSERT_EQ(fManager->QueryInterface(kroXICoreImageManager, &iface), 0);
	static_cast<roXICoreImageManager*>(iface)->Release();
}

}  // namespace
