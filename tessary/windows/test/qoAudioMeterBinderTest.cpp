/*
 * Checks a binder that reads audio levels in decibels and passes them to pairs of meters. Entries
 * come from an output or from a numbered source of a mixer; Update polls them, Reset empties the
 * meters, and Remove drops one entry by id. The fakes count references and level changes, so each
 * test can compare what the binder took with what it gave back. The last test runs Update on a
 * second thread while entries are added and removed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "ewGridInterfaces.h"
#include "qoAudioMeterBinder.h"
#include "roAudioInterfaces.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Counted fakes: their counts show that every reference taken is given
// back. They outlive the binder (the test owns them).
class FakeMeter : public ewAudioMeter_XI {
public:
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void Reset() override { fLevel = 1.0; }
	void SetLevel(double level) override
	{
		fLevel = level;
		++fSets;
	}
	std::atomic<int32_t> fRefs{0};
	// Meter values run from 0 to 1, so -1 marks a meter that was never touched.
	std::atomic<double> fLevel{-1.0};
	// Counts SetLevel alone; Reset changes the level without adding here.
	std::atomic<int32_t> fSets{0};
};

class FakeLevels : public roXIAudioLevels {
public:
	int32_t QueryInterface(const char*, void**) override { return -1; }
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void GetLevels(float* left, float* right) override
	{
		*left = fLeft;
		*right = fRight;
	}
	void SetFlags(uint32_t) override {}
	std::atomic<int32_t> fRefs{0};
	float fLeft = -kInfinity;
	float fRight = -kInfinity;
};

// A mixer holding levels of the sources it was given; none for others.
class FakeVolume : public roXIVolume {
public:
	int32_t QueryInterface(const char*, void**) override { return -1; }
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void SetGainDB(double) override {}
	void SetFaderPosition(double) override {}
	double GetGainDB() override { return 0.0; }
	// An unknown id returns -1 and leaves both outputs unwritten, so the caller must not use them
	// then.
	int32_t GetSourceLevels(int32_t id, float* left, float* right) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto found = fLevels.find(id);
		if (found == fLevels.end())
			return -1;
		*left = found->second.first;
		*right = found->second.second;
		return 0;
	}
	void SetMute(bool) override {}
	bool GetMute() override { return false; }
	std::atomic<int32_t> fRefs{0};
	std::mutex fLock;
	std::map<int32_t, std::pair<float, float>> fLevels;  // guarded by fLock
};

TEST(qoAudioMeterBinder, DecibelsBecomeMeterValues)
{
	// The scale is reversed: 0 is full, reached at 12 dB and above, and 1 is silence. It is not
	// linear: the 12 dB from 0 to -12 cover 0.24, while the 20 dB from -40 to -60 cover only 0.12.
	// A value that is not a number reads as silence.
	const struct {
		float dB;
		double value;
	} kCases[] = {
		{20.0f, 0.0},  {12.0f, 0.0},       {0.0f, 0.24},      {-12.0f, 0.48},      {-40.0f, 0.84},
		{-60.0f, 0.96}, {-300.0f, 1.0},    {-kInfinity, 1.0}, {kInfinity, 0.0},
		{std::numeric_limits<float>::quiet_NaN(), 1.0},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.dB);
		EXPECT_NEAR(qoAudioMeterBinder::MeterValueForDB(c.dB), c.value, 1e-6);
	}
}

// Output levels and a mixer's source levels reach their meters; a
// source without a level shows empty meters, and Reset empties all.
TEST(qoAudioMeterBinder, UpdateMovesEveryBoundMeter)
{
	FakeLevels output;
	output.fLeft = -12.0f;
	output.fRight = 20.0f;
	FakeVolume mixer;
	mixer.fLevels[7] = {-60.0f, -300.0f};
	FakeMeter outLeft, outRight, sourceLeft, sourceRight, silentLeft;
	{
		// The inner block destroys the binder before the final counts are read, so they also cover
		// entries that were never removed.
		qoAudioMeterBinder binder;
		binder.Add(&output, &outLeft, &outRight);
		binder.Add(&mixer, 7, &sourceLeft, &sourceRight);
		// Either meter may be null, and the next entry has neither; both must get through Update
		// and Reset.
		binder.Add(&mixer, 8, &silentLeft, nullptr);
		binder.Add(&mixer, 0, nullptr, nullptr);
		binder.Update();
		EXPECT_NEAR(outLeft.fLevel, 0.48, 1e-6);
		EXPECT_NEAR(outRight.fLevel, 0.0, 1e-6);
		EXPECT_NEAR(sourceLeft.fLevel, 0.96, 1e-6);
		EXPECT_NEAR(sourceRight.fLevel, 1.0, 1e-6);
		EXPECT_NEAR(silentLeft.fLevel, 1.0, 1e-6) << "a source the mixer holds no level of";
		binder.Reset();
		for (FakeMeter* meter : {&outLeft, &outRight, &sourceLeft, &sourceRight, &silentLeft})
			EXPECT_EQ(meter->fLevel, 1.0);
		EXPECT_EQ(output.fRefs, 1);
		// One reference per entry and not per mixer, so the entry without meters counts as well.
		EXPECT_EQ(mixer.fRefs, 3);
		EXPECT_EQ(outLeft.fRefs, 1);
	}
	for (std::atomic<int32_t>* refs : {&output.fRefs, &mixer.fRefs, &outLeft.fRefs, &outRight.fRefs,
			 &sourceLeft.fRefs, &sourceRight.fRefs, &silentLeft.fRefs})
		EXPECT_EQ(refs->load(), 0) << "every reference given back";
}

TEST(qoAudioMeterBinder, RemoveTakesTheFirstEntryOfTheId)
{
	FakeLevels first, second;
	FakeMeter firstMeter, secondMeter;
	qoAudioMeterBinder binder;
	binder.Add(&first, &firstMeter, nullptr);
	binder.Add(&second, &secondMeter, nullptr);
	EXPECT_EQ(binder.Remove(5), -1) << "never added";
	EXPECT_EQ(first.fRefs, 1);
	// Outputs are added without an id and answer to 0, so repeated calls remove them one at a
	// time, oldest first.
	EXPECT_EQ(binder.Remove(0), 0);
	EXPECT_EQ(first.fRefs, 0);
	EXPECT_EQ(firstMeter.fRefs, 0);
	EXPECT_EQ(second.fRefs, 1);
	// A poll after the removal must reach the second meter only.
	binder.Update();
	EXPECT_EQ(firstMeter.fSets, 0);
	EXPECT_EQ(secondMeter.fSets, 1);
	EXPECT_EQ(binder.Remove(0), 0);
	EXPECT_EQ(binder.Remove(0), -1);
	EXPECT_EQ(second.fRefs, 0);
}

// The owner's ticker polls while the window adds and removes meters on
// another thread: the list stays whole and every reference comes back.
TEST(qoAudioMeterBinder, PollingWhileEntriesComeAndGo)
{
	FakeVolume mixer;
	// Source 1 has a level and source 2 has none, so polling meets both outcomes while the list
	// changes.
	mixer.fLevels[1] = {-12.0f, -12.0f};
	FakeMeter left, right;
	qoAudioMeterBinder binder;
	std::atomic<bool> done{false};
	std::atomic<int32_t> polls{0};
	std::thread poller([&] {
		while (!done) {
			binder.Update();
			++polls;
		}
	});
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// Runs for at least 500 rounds and until ten polls have finished, since the adding loop could
	// otherwise end before the other thread starts. The deadline keeps that wait from lasting
	// forever.
	for (int32_t i = 0; i < 500 || polls < 10; i++) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the poller never ran";
		binder.Add(&mixer, 1, &left, &right);
		binder.Add(&mixer, 2, &left, nullptr);
		EXPECT_EQ(binder.Remove(1), 0);
		EXPECT_EQ(binder.Remove(2), 0);
	}
	done = true;
	// The counts are read only after the thread has ended, so no poll can be working on the
	// entries at that moment.
	poller.join();
	EXPECT_EQ(mixer.fRefs, 0);
	EXPECT_EQ(left.fRefs, 0);
	EXPECT_EQ(right.fRefs, 0);
}

}  // namespace
