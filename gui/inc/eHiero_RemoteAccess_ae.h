#pragma once
#include <cstdint>

#include "eAEManager.h"

class eHiero_RukApp;
class eRPC;

// The remote-access events: the core events get, set, save, close,
// count and exists on the scriptable object model, and the framework's
// 'Send' (run a command in a window) and 'Snap' (write a snapshot of a
// view). The window manager's message loop makes one for the life of the
// loop; destroying it destroys the class manager with every class, then
// removes the eight handlers. Main thread.
class eHiero_RemoteAccess_ae {
public:
	static constexpr uint32_t kCoreSuite = 'core';
	static constexpr uint32_t kFrameworkSuite = 'Tolv';
	// Parameter keywords.
	static constexpr uint32_t kKeyDirectObject = '----';
	static constexpr uint32_t kKeyData = 'data';
	static constexpr uint32_t kKeyElementClass = 'kocl';
	static constexpr uint32_t kKeyCommand = 'cmd.';
	static constexpr uint32_t kKeyBorder = 'Bord';
	static constexpr uint32_t kKeySnapshotPath = 'Toto';
	static constexpr uint32_t kKeyErrorString = 'errs';
	static constexpr uint32_t kKeyErrorNumber = 'errn';
	static constexpr int32_t kHandlerCount = 8;

	eHiero_RemoteAccess_ae();
	~eHiero_RemoteAccess_ae();
	eHiero_RemoteAccess_ae(const eHiero_RemoteAccess_ae&) = delete;
	eHiero_RemoteAccess_ae& operator=(const eHiero_RemoteAccess_ae&) = delete;

	// With an rpc the window and view classes join the class manager over
	// its adapter; the application side is remembered in every case. 0.
	int32_t Run(eHiero_RukApp* app, eRPC* rpc);

	// Without an error the result goes into the reply as '----'; with
	// one, a text result as 'errs' and a number as 'errn' (-10001 for any
	// other). A 'null' reply or result answers the error unchanged.
	static int32_t AddResultToReply(const eAEDesc& result, eAEDesc& reply, int32_t error);

private:
	static int32_t ae_GetData(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_SetData(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Save(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Close(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Count(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Exists(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Command(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Snapshot(const eAEDesc& event, eAEDesc& reply, void* refcon);

	eHiero_RukApp* fApp = nullptr;  // borrowed
	eAEEventHandler fHandlers[kHandlerCount];
};
