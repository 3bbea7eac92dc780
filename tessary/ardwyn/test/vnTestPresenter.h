#pragma once
#include <cstdint>
#include <memory>

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotMouse.h"
#include "zCritical.h"

// The presenter without its windows: the focus, the configurable source
// over display 0 of an X server, the executors in their handler and an
// HTTP server on a free loopback port. Focus changes go through Locked().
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
	cHttpHandlerRPC* fHandler = nullptr;
	std::unique_ptr<cHttpServer> fServer;
};
