/*
 * Checks how opening a video device reports failure and how a replacement opener takes over. The
 * opener is set on the wiVideoDevice class, not on one device, so the test that installs it puts
 * nullptr back before it ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/wiVideoDevice.h"
#include "wiFakeVideoDevice.h"

namespace {

int32_t device_open_fake(const char* path, std::unique_ptr<wiVideoDevice>* out)
{
	if (std::string(path) != "/dev/video7")
		return -1;
	out->reset(new wiFakeVideoDevice());
	return 0;
}

TEST(wiVideoDeviceTest, NodesThatCannotCaptureDoNotOpen)
{
	std::unique_ptr<wiVideoDevice> device;
	EXPECT_EQ(wiVideoDevice::Open("/dev/null", &device), -1);  // not a video node
	EXPECT_EQ(wiVideoDevice::Open("/nonexistent/video0", &device), -1);
	EXPECT_EQ(device, nullptr);
	EXPECT_EQ(wiVideoDevice::Open(nullptr, &device), -22);
	EXPECT_EQ(wiVideoDevice::Open("/dev/null", nullptr), -22);
}

TEST(wiVideoDeviceTest, AnOpenerStandsInForTheKernel)
{
	wiVideoDevice::SetOpener(device_open_fake);
	std::unique_ptr<wiVideoDevice> device;
	EXPECT_EQ(wiVideoDevice::Open("/dev/video7", &device), 0);
	ASSERT_NE(device, nullptr);
	std::vector<std::string> inputs;
	EXPECT_EQ(device->EnumInputs(&inputs), 0);
	EXPECT_EQ(inputs, std::vector<std::string>{"Camera 1"});
	// The pointer still holds the first device and the fake opener leaves it alone on failure, so
	// Open itself has to clear it.
	EXPECT_EQ(wiVideoDevice::Open("/dev/video8", &device), -1);
	EXPECT_EQ(device, nullptr);
	wiVideoDevice::SetOpener(nullptr);
}

}  // namespace
