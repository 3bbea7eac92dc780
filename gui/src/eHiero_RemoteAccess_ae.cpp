/*
 * Answers Apple events for scripting: the handlers unpack an event's parameters, resolve its
 * direct object to a token and pass the work to the shared eAEClassManager or, for commands and
 * snapshots, to its RukProxy. The constructor installs the handlers, and Run registers the window
 * and view classes when it is given an RPC. While the manager has no proxy, commands and snapshots
 * whose object resolves do nothing and return 0. Errors travel back as the handler's return value;
 * results go into the reply through AddResultToReply.
 */
#include "eHiero_RemoteAccess_ae.h"

#include "eAEClass.h"
#include "eAEClass_RukProxy.h"
#include "eAEClass_View.h"
#include "eAEClass_Window.h"
#include "eView.h"
#include "eWindow.h"
#include "zThread.h"

namespace {

constexpr int32_t kErrNoSuchObject = -1728;
constexpr int32_t kErrParameterMissed = -1715;
// The screen catches up with the last drawing before a snapshot.
constexpr uint32_t kSnapshotSettleMicros = 333333;

// kNone together with error 0 means there is nothing to do, so callers test both the error and the
// target.
enum class Target { kNone, kToken };

// The direct object of a get, set, save, close or exists event: -1728
// when absent or 'null'; a descriptor that is not an object specifier
// leaves nothing to do (kNone, 0); a specifier is resolved.
int32_t direct_token(const eAEDesc& event, eAEDesc& specifier, eAEDesc& token, Target* target)
{
	*target = Target::kNone;
	// The result is not checked: an absent parameter shows up as a null specifier just below.
	eAEManager::GetParamDesc(event, eHiero_RemoteAccess_ae::kKeyDirectObject, specifier);
	if (specifier.IsNull())
		return kErrNoSuchObject;
	if (specifier.DescriptorType() != eAEDesc::kObjectSpecifier)
		return 0;
	if (int32_t err = eAEManager::AEResolve(specifier, token); err != 0)
		return err;
	*target = Target::kToken;
	return 0;
}

using TokenOperation = int32_t (eAEClassManager::*)(eAEDesc& token, const eAEDesc& data);

// Set, save and close: the 'data' parameter may be absent.
int32_t on_token_with_data(const eAEDesc& event, TokenOperation operation)
{
	eAEDesc data;
	eAEManager::GetParamDesc(event, eHiero_RemoteAccess_ae::kKeyData, data);
	eAEDesc specifier, token;
	Target target;
	if (int32_t err = direct_token(event, specifier, token, &target); err != 0 || target == Target::kNone)
		return err;
	return (eAEClassManager::Default(false)->*operation)(token, data);
}

int32_t text_parameter(const eAEDesc& event, uint32_t key, zString* out)
{
	eAEDesc param;
	if (eAEManager::GetParamDesc(event, key, param) != 0)
		return kErrParameterMissed;
	return param.GetString(out);
}

// The direct object of 'Send' and 'Snap' must be an object specifier.
int32_t resolve_required(const eAEDesc& event, eAEDesc& token)
{
	eAEDesc specifier;
	eAEManager::GetParamDesc(event, eHiero_RemoteAccess_ae::kKeyDirectObject, specifier);
	if (specifier.DescriptorType() != eAEDesc::kObjectSpecifier)
		return kErrParameterMissed;
	return eAEManager::AEResolve(specifier, token);
}

}  // namespace

eHiero_RemoteAccess_ae::eHiero_RemoteAccess_ae()
{
	struct Entry {
		uint32_t eventClass;
		uint32_t eventID;
		eAEEventHandlerProc handler;
	};
	const Entry table[kHandlerCount] = {
		{kCoreSuite, 'getd', &ae_GetData},
		{kCoreSuite, 'setd', &ae_SetData},
		{kCoreSuite, 'save', &ae_Save},
		{kCoreSuite, 'clos', &ae_Close},
		{kCoreSuite, 'cnte', &ae_Count},
		{kCoreSuite, 'doex', &ae_Exists},
		{kFrameworkSuite, 'Send', &ae_Command},
		{kFrameworkSuite, 'Snap', &ae_Snapshot},
	};
	// The table has to hold kHandlerCount entries, as the loop installs one per slot of fHandlers;
	// a new event needs both changed.
	for (int32_t i = 0; i < kHandlerCount; i++)
		fHandlers[i].Install(table[i].eventClass, table[i].eventID, table[i].handler, this);
}

// The handlers are members: they go after the classes, as the body runs
// first.
eHiero_RemoteAccess_ae::~eHiero_RemoteAccess_ae()
{
	eAEClassManager::Default(true);
}

int32_t eHiero_RemoteAccess_ae::Run(eHiero_RukApp* app, eRPC* rpc)
{
	eAEClassManager* manager = eAEClassManager::Default(false);
	if (rpc != nullptr) {
		// Without an RPC, or when no proxy comes back, no window or view class is added, yet Run
		// still stores the app and returns 0.
		if (eAEClass_RukProxy* proxy = manager->GetRukProxy(app, rpc); proxy != nullptr) {
			manager->AddClass(new eAEClass_Window(proxy));
			manager->AddClass(new eAEClass_View(proxy));
		}
	}
	fApp = app;
	return 0;
}

int32_t eHiero_RemoteAccess_ae::AddResultToReply(const eAEDesc& result, eAEDesc& reply, int32_t error)
{
	if (reply.IsNull() || result.IsNull())
		return error;
	if (error == 0)
		return reply.PutKeyDesc(kKeyDirectObject, result);
	// For a failure the result's type chooses the reply key: text goes in as the error string, a
	// long as the error number. Any other type returns kErrWrongSize in place of the original
	// error. With error -1728 and a text result, the text is stored and -1728 is still returned.
	const uint32_t type = result.DescriptorType();
	int32_t err;
	if (type == eAEDesc::kText || type == eAEDesc::kUTF8)
		err = reply.PutKeyDesc(kKeyErrorString, result);
	else if (type == eAEDesc::kLong)
		err = reply.PutKeyDesc(kKeyErrorNumber, result);
	else
		return eAEDesc::kErrWrongSize;
	return err != 0 ? err : error;
}

int32_t eHiero_RemoteAccess_ae::ae_GetData(const eAEDesc& event, eAEDesc& reply, void*)
{
	eAEDesc specifier, token, result;
	Target target;
	if (int32_t err = direct_token(event, specifier, token, &target); err != 0 || target == Target::kNone)
		return err;
	if (int32_t err = eAEClassManager::Default(false)->GetData(specifier, token, result); err != 0)
		return err;
	return AddResultToReply(result, reply, 0);
}

int32_t eHiero_RemoteAccess_ae::ae_Exists(const eAEDesc& event, eAEDesc& reply, void*)
{
	eAEDesc specifier, token, result;
	Target target;
	if (int32_t err = direct_token(event, specifier, token, &target); err != 0 || target == Target::kNone)
		return err;
	if (int32_t err = eAEClassManager::Default(false)->Exists(token, result); err != 0)
		return err;
	return AddResultToReply(result, reply, 0);
}

int32_t eHiero_RemoteAccess_ae::ae_SetData(const eAEDesc& event, eAEDesc&, void*)
{
	return on_token_with_data(event, &eAEClassManager::SetData);
}

int32_t eHiero_RemoteAccess_ae::ae_Save(const eAEDesc& event, eAEDesc&, void*)
{
	return on_token_with_data(event, &eAEClassManager::Save);
}

int32_t eHiero_RemoteAccess_ae::ae_Close(const eAEDesc& event, eAEDesc&, void*)
{
	return on_token_with_data(event, &eAEClassManager::Close);
}

// A 'null' direct object is the application itself; any other is
// resolved, and a specifier that does not resolve is an error, never a
// container.
int32_t eHiero_RemoteAccess_ae::ae_Count(const eAEDesc& event, eAEDesc& reply, void*)
{
	eAEDesc direct;
	if (eAEManager::GetParamDesc(event, kKeyDirectObject, direct) != 0)
		return kErrNoSuchObject;
	eAEDesc container;
	// A null direct object skips the resolve, so container stays null and Count sees the
	// application.
	if (!direct.IsNull())
		if (int32_t err = eAEManager::AEResolve(direct, container); err != 0)
			return err;
	eAEDesc kind;
	uint32_t elementClass = 0;
	int32_t size = 0;
	// The class must arrive as a type code; absent, of another type or unreadable, it gives -1728
	// like a missing object.
	if (eAEManager::GetParamDesc(event, kKeyElementClass, kind) != 0 || kind.DescriptorType() != eAEDesc::kTypeCode ||
		kind.GetRawData(&elementClass, sizeof elementClass, &size) != 0)
		return kErrNoSuchObject;
	int32_t count = 0;
	if (int32_t err = eAEClassManager::Default(false)->Count(container, elementClass, &count); err != 0)
		return err;
	eAEDesc result;
	result.SetInt32(count);
	return AddResultToReply(result, reply, 0);
}

int32_t eHiero_RemoteAccess_ae::ae_Command(const eAEDesc& event, eAEDesc&, void*)
{
	zString command;
	if (int32_t err = text_parameter(event, kKeyCommand, &command); err != 0)
		return err;
	eAEDesc token;
	if (int32_t err = resolve_required(event, token); err != 0)
		return err;
	eAEClass_RukProxy* proxy = eAEClassManager::Default(false)->RukProxy();
	// An object that resolves to something other than a window is ignored with 0, as is any
	// resolved command while there is no proxy.
	if (token.DescriptorType() != eAEWindowToken::kWindow || proxy == nullptr)
		return 0;
	eAEWindowToken read;
	eWindow* window = nullptr;
	if (int32_t err = eAEWindowToken::Read(token, &read); err != 0)
		return err;
	if (int32_t err = proxy->Window_ByID(&window, read.windowID); err != 0)
		return err;
	return proxy->Window_Execute(*window, command.String());
}

int32_t eHiero_RemoteAccess_ae::ae_Snapshot(const eAEDesc& event, eAEDesc&, void*)
{
	zString border, path;
	// Both texts are required, the border too: either one missing ends the event with -1715 before
	// any object is resolved.
	if (int32_t err = text_parameter(event, kKeyBorder, &border); err != 0)
		return err;
	if (int32_t err = text_parameter(event, kKeySnapshotPath, &path); err != 0)
		return err;
	eAEDesc token;
	if (int32_t err = resolve_required(event, token); err != 0)
		return err;
	eAEClass_RukProxy* proxy = eAEClassManager::Default(false)->RukProxy();
	if (token.DescriptorType() != eAEViewToken::kView || proxy == nullptr)
		return 0;
	eAEViewToken read;
	eWindow* window = nullptr;
	eView* view = nullptr;
	if (int32_t err = eAEViewToken::Read(token, &read); err != 0)
		return err;
	if (int32_t err = eAEClass_View::FindView(proxy, read, &window, &view); err != 0)
		return err;
	// The third of a second is slept before the view is locked, so the write lock is not held
	// through the wait while the drawing catches up.
	zThread::MicroSleep(kSnapshotSettleMicros);
	view->GUI_LockWrite();
	// Kept in err so that the unlock runs whether or not the snapshot succeeds.
	const int32_t err = proxy->View_Snapshot(*window, *view, border.String(), path.String());
	view->GUI_UnlockWrite();
	return err;
}
