#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "bAssetManagerFixture.h"
#include "roRenderer.h"
#include "xRef.h"

namespace {

constexpr int32_t kRounds = 40;
constexpr int32_t kAddedPerRound = 4;
constexpr int32_t kRemovedPerRound = 2;
constexpr int32_t kReportsPerDevice = 400;
constexpr auto kDeadline = std::chrono::seconds(120);

}  // namespace

using bAssetFlowStressTest = bAssetManagerFixture;

// Devices report their flow from their own threads, with their own lock
// held, while the main thread adds and removes their assets and reads
// their formats. Nobody waits for anybody in a circle, and once the
// reports are delivered each asset's 'DtSt' is its device's last state.
TEST_F(bAssetFlowStressTest, DevicesReportWhileAssetsComeAndGo)
{
	fCapture->SetReporting(kReportsPerDevice);
	auto scenario = [this] {
		std::deque<int32_t> assets;
		int32_t made = 0;
		for (int32_t round = 0; round < kRounds; round++) {
			for (int32_t i = 0; i < kAddedPerRound; i++) {
				const std::string url = "/dev/video" + std::to_string(made++);
				fCapture->SetStreams(url.c_str(), { bFakeStream{ 'vido', '2vuy', true } });
				int32_t id = 0;
				if (fManager->AddAsset(Description("capture", url.c_str()), &id, nullptr, false) == 0)
					assets.push_back(id);
			}
			for (int32_t id : assets) {
				zRecord format;
				fManager->GetSourceFormat(fManager->SourceAt(id, 0), &format);
			}
			Pump();
			for (int32_t i = 0; i < kRemovedPerRound && !assets.empty(); i++) {
				fManager->RemoveAsset(assets.front());
				assets.pop_front();
			}
		}
		std::vector<std::pair<int32_t, xRef<bFakeRenderer>>> devices;
		for (int32_t id : assets) {
			roRenderer* renderer = nullptr;
			if (fManager->CreateSourceRenderer(id, &renderer, 0, false) == 0)
				devices.emplace_back(id, xRef<bFakeRenderer>(static_cast<bFakeRenderer*>(renderer)));
		}
		for (auto& [id, device] : devices)
			device->WaitReported();
		Pump();
		return devices;
	};
	auto running = std::async(std::launch::async, scenario);
	if (running.wait_for(kDeadline) != std::future_status::ready) {
		ADD_FAILURE() << "the scenario did not finish within its deadline: deadlocked";
		std::abort();  // the threads cannot be taken back; fail rather than hang
	}
	const auto devices = running.get();
	ASSERT_EQ(devices.size(), size_t(kRounds * (kAddedPerRound - kRemovedPerRound)));
	int32_t ones = 0;
	for (const auto& [id, device] : devices) {
		zRecord asset;
		ASSERT_EQ(fManager->GetAsset(id, &asset), 0);
		EXPECT_EQ(asset.AsInt32(kKeyDataFlowState, -1), device->LastState()) << "asset " << id;
		ones += device->LastState();
	}
	EXPECT_GT(ones, 0);
	EXPECT_LT(ones, int32_t(devices.size()));
}
