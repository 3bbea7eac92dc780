#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotByDiffs.h"
#include "vnRPC_SnapshotMouse.h"
#include "zCritical.h"

// The presenter without its windows: the focus, the configurable source
// over display 0 of an X server, the three executors in their handler and
// an HTTP server on a free loopback port. Focus changes hold Lock().
class vnTestPresenter {
public:
	static constexpr uint32_t kInstance = 31337;

	explicit vnTestPresenter(const char* xDisplayName);
	~vnTestPresenter();

	int32_t InitCheck() const { return fServer->InitCheck(); }
	int32_t Port() const { return fServer->Port(); }
	zCritical* Lock() { return fLock.get(); }
	vnFocusManager& Focus() { return fFocus; }

private:
	std::unique_ptr<zCritical> fLock;
	vnFocusManager fFocus;
	vnConfigurableSnapshot fSource;
	vnRPC_SnapshotMouse* fMouse = nullptr;
	vnRPC_Snapshot* fSnapshot = nullptr;
	vnRPC_SnapshotByDiffs* fDiffs = nullptr;
	cHttpHandlerRPC* fHandler = nullptr;
	std::unique_ptr<cHttpServer> fServer;
};

// A decoded picture, 0x00RRGGBB at (x, y), the JPEG's top row first.
struct vnTestPicture {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgb;
	uint32_t At(int x, int y) const
	{
		const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
		return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
	}
};

// Decodes JPEG bytes with the system's djpeg.
::testing::AssertionResult vnTestDecodeJPEG(const std::string& jpeg, vnTestPicture* out);
std::string vnTestReadFile(const std::string& path);
// Each channel within 12 of the other's.
bool vnTestCloseColour(uint32_t a, uint32_t b);
