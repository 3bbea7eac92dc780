/*
 * Routes events to handlers and resolves object specifiers into tokens, using two process-wide
 * tables keyed by pairs of codes. Dispatch looks up a handler and calls it. AEResolve works
 * through a nested specifier from its outermost container inwards, handing the token from one step
 * to the accessor of the next. One mutex guards both tables and is released before a callback
 * runs. eAEAccessor and eAEEventHandler tie a table entry to the lifetime of an object.
 */
#include "eAEManager.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr uint32_t kManagerFormIndex = 'indx';
constexpr uint32_t kOrdinalAll = 'all ';

struct Handler {
	eAEEventHandlerProc proc;
	void* refcon;
};
struct Accessor {
	eAEAccessorProc proc;
	void* refcon;
};
using Key = std::pair<uint32_t, uint32_t>;

// The tables outlive every holder: they are never destroyed.
std::mutex& table_lock()
{
	static std::mutex* lock = new std::mutex;
	return *lock;
}
std::map<Key, Handler>& handlers()
{
	static auto* table = new std::map<Key, Handler>;
	return *table;
}
std::map<Key, Accessor>& accessors()
{
	static auto* table = new std::map<Key, Accessor>;
	return *table;
}

// The entry of the first of (a, b), (a, '****'), ('****', b),
// ('****', '****') that is installed.
template <typename T>
bool find_locked(const std::map<Key, T>& table, uint32_t a, uint32_t b, T* out)
{
	// Order decides between overlapping wild cards: an entry that fixes the first code wins over
	// one that fixes the second.
	const uint32_t any = eAEDesc::kWildCard;
	for (const Key& key : {Key{a, b}, Key{a, any}, Key{any, b}, Key{any, any}}) {
		auto it = table.find(key);
		if (it != table.end()) {
			*out = it->second;
			return true;
		}
	}
	return false;
}

// Copies the entry out under the lock, so the caller can use it after the lock is gone.
bool find_accessor(uint32_t desiredClass, uint32_t containerType, Accessor* out)
{
	std::lock_guard<std::mutex> lock(table_lock());
	return find_locked(accessors(), desiredClass, containerType, out);
}

// Wild cards do not count here, so a catch-all accessor does not stop resolve_in from spreading a
// list over its items.
bool has_exact_accessor(uint32_t desiredClass, uint32_t containerType)
{
	std::lock_guard<std::mutex> lock(table_lock());
	return accessors().count(Key{desiredClass, containerType}) != 0;
}

// A four-character code sent as 'type', 'enum' or 'prop'.
int32_t read_code(const eAEDesc* desc, uint32_t* out)
{
	// The code is read without coercion: text such as "name" is refused, and so is data that is
	// not exactly four bytes.
	if (desc == nullptr)
		return eAEDesc::kErrNotFound;
	const uint32_t type = desc->DescriptorType();
	if (type != eAEDesc::kTypeCode && type != eAEDesc::kEnumerated && type != eAEDesc::kProperty)
		return eAEDesc::kErrCoercion;
	int32_t size = 0;
	return eAEDesc::GetRawData(*desc, out, sizeof *out, &size);
}

// True for the index form with an absolute ordinal of 'all ', the case that resolve_in expands
// into a list.
bool is_every(uint32_t form, const eAEDesc& keyData)
{
	uint32_t ordinal = 0;
	int32_t size = 0;
	return form == kManagerFormIndex && keyData.DescriptorType() == eAEDesc::kAbsoluteOrdinal &&
		eAEDesc::GetRawData(keyData, &ordinal, sizeof ordinal, &size) == 0 && ordinal == kOrdinalAll;
}

int32_t call_accessor(uint32_t desiredClass, const eAEDesc& container, uint32_t form, const eAEDesc& keyData,
	eAEDesc& token)
{
	Accessor accessor;
	// The type of the container token chooses the accessor, so a token's type decides what can be
	// asked of it.
	if (!find_accessor(desiredClass, container.DescriptorType(), &accessor))
		return eAEManager::kErrNoSuchObject;
	return accessor.proc(desiredClass, container, container.DescriptorType(), form, keyData, token,
		accessor.refcon);
}

// Every element: indexes from 1 until the accessor finds none.
int32_t resolve_every(uint32_t desiredClass, const eAEDesc& container, eAEDesc& token)
{
	// With three elements, indexes 1 to 3 are stored and index 4 ends the loop. Finding nothing at
	// index 1 gives an empty list and success. kMaxListed bounds the loop if an accessor keeps
	// answering.
	token.CreateList();
	for (int32_t index = 1; index <= eAEManager::kMaxListed; index++) {
		eAEDesc key;
		key.SetInt32(index);
		eAEDesc element;
		const int32_t err = call_accessor(desiredClass, container, kManagerFormIndex, key, element);
		// These results mean the end of the elements; other errors abandon the whole request.
		if (err == eAEManager::kErrNoSuchObject || err == eAEDesc::kErrWrongSize || (err == 0 && element.IsNull()))
			break;
		if (err != 0)
			return err;
		// Index 0 makes PutDesc append.
		token.PutDesc(0, element);
	}
	return 0;
}

int32_t resolve_in(uint32_t desiredClass, const eAEDesc& container, uint32_t form, const eAEDesc& keyData,
	eAEDesc& token)
{
	// Asks the question of each item in turn, so a property of three windows becomes a list of
	// three tokens, and nested lists keep their shape. The first item that fails ends the request.
	// An accessor installed for kList itself gets the list whole.
	if (container.IsList() && !has_exact_accessor(desiredClass, eAEDesc::kList)) {
		token.CreateList();
		for (int32_t i = 0; i < container.Count(); i++) {
			eAEDesc element;
			if (int32_t err = resolve_in(desiredClass, *container.ItemAt(i), form, keyData, element); err != 0)
				return err;
			token.PutDesc(0, element);
		}
		return 0;
	}
	if (is_every(form, keyData))
		return resolve_every(desiredClass, container, token);
	return call_accessor(desiredClass, container, form, keyData, token);
}

int32_t resolve(const eAEDesc& specifier, eAEDesc& token, int32_t depth)
{
	if (specifier.DescriptorType() != eAEDesc::kObjectSpecifier)
		return eAEManager::kErrNotAnObjectSpecifier;
	// The outermost specifier is at depth 1. The limit bounds the recursion, and with it the
	// stack, for deeply nested input.
	if (depth > eAEManager::kMaxDepth)
		return eAEManager::kErrNoSuchObject;
	uint32_t desiredClass = 0;
	uint32_t form = 0;
	if (int32_t err = read_code(specifier.FindKey(eAEDesc::kKeyDesiredClass), &desiredClass); err != 0)
		return err;
	if (int32_t err = read_code(specifier.FindKey(eAEDesc::kKeyForm), &form); err != 0)
		return err;
	// Both keys must be present; a specifier at the top level carries a null container, not a
	// missing one.
	const eAEDesc* keyData = specifier.FindKey(eAEDesc::kKeyData);
	const eAEDesc* from = specifier.FindKey(eAEDesc::kKeyContainer);
	if (keyData == nullptr || from == nullptr)
		return eAEDesc::kErrNotFound;

	eAEDesc container;
	// The container is resolved before the element, since its token is what the accessor searches
	// in. A null container ends the recursion.
	if (from->DescriptorType() == eAEDesc::kObjectSpecifier) {
		if (int32_t err = resolve(*from, container, depth + 1); err != 0)
			return err;
	} else if (!from->IsNull()) {
		// A container that is neither null nor a specifier, such as a number, is refused.
		return eAEManager::kErrNotAnObjectSpecifier;
	}
	return resolve_in(desiredClass, container, form, *keyData, token);
}

}  // namespace

int32_t eAEManager::InstallEventHandler(uint32_t eventClass, uint32_t eventID, eAEEventHandlerProc handler,
	void* refcon)
{
	if (handler == nullptr)
		return eAEDesc::kErrParameter;
	std::lock_guard<std::mutex> lock(table_lock());
	// Installing under a pair already in use replaces the earlier entry.
	handlers()[Key{eventClass, eventID}] = Handler{handler, refcon};
	return 0;
}

// Removes the entry if both proc and refcon match. If a second owner has installed over the same
// pair, the first one gets kErrHandlerNotFound and the newer entry stays.
int32_t eAEManager::RemoveEventHandler(uint32_t eventClass, uint32_t eventID, eAEEventHandlerProc handler,
	void* refcon)
{
	std::lock_guard<std::mutex> lock(table_lock());
	auto it = handlers().find(Key{eventClass, eventID});
	if (it == handlers().end() || it->second.proc != handler || it->second.refcon != refcon)
		return kErrHandlerNotFound;
	handlers().erase(it);
	return 0;
}

int32_t eAEManager::InstallObjectAccessor(uint32_t desiredClass, uint32_t containerType, eAEAccessorProc accessor,
	void* refcon)
{
	if (accessor == nullptr)
		return eAEDesc::kErrParameter;
	std::lock_guard<std::mutex> lock(table_lock());
	accessors()[Key{desiredClass, containerType}] = Accessor{accessor, refcon};
	return 0;
}

// Follows the same ownership rule as RemoveEventHandler.
int32_t eAEManager::RemoveObjectAccessor(uint32_t desiredClass, uint32_t containerType, eAEAccessorProc accessor,
	void* refcon)
{
	std::lock_guard<std::mutex> lock(table_lock());
	auto it = accessors().find(Key{desiredClass, containerType});
	if (it == accessors().end() || it->second.proc != accessor || it->second.refcon != refcon)
		return kErrHandlerNotFound;
	accessors().erase(it);
	return 0;
}

int32_t eAEManager::EventHandlerCount()
{
	std::lock_guard<std::mutex> lock(table_lock());
	return int32_t(handlers().size());
}

int32_t eAEManager::ObjectAccessorCount()
{
	std::lock_guard<std::mutex> lock(table_lock());
	return int32_t(accessors().size());
}

int32_t eAEManager::Dispatch(uint32_t eventClass, uint32_t eventID, const eAEDesc& event, eAEDesc& reply)
{
	// The reply is reset to an empty record before the lookup, so it holds no old content even
	// when there is no handler.
	reply.CreateRecord();
	Handler handler;
	{
		std::lock_guard<std::mutex> lock(table_lock());
		if (!find_locked(handlers(), eventClass, eventID, &handler))
			return kErrEventNotHandled;
	}
	// Called after the lock's scope has ended. std::mutex is not recursive, so a handler that
	// installs, removes or dispatches would otherwise deadlock.
	return handler.proc(event, reply, handler.refcon);
}

int32_t eAEManager::GetParamDesc(const eAEDesc& event, uint32_t key, eAEDesc& out)
{
	// Cleared first, so a missing parameter does not leave an earlier value behind.
	out.Dispose();
	return event.GetKeyDesc(key, out);
}

int32_t eAEManager::AEResolve(const eAEDesc& specifier, eAEDesc& token)
{
	// Resolving into a local keeps partial results away from the caller: token is either complete
	// or emptied.
	eAEDesc resolved;
	const int32_t err = resolve(specifier, resolved, 1);
	if (err != 0) {
		token.Dispose();
		return err;
	}
	token = std::move(resolved);
	return 0;
}

// Removes the entry this object installed. The result can be ignored, because an entry since
// replaced by another owner is left in place.
eAEAccessor::~eAEAccessor()
{
	if (fAccessor != nullptr && fDesiredClass != 0 && fContainerType != 0)
		eAEManager::RemoveObjectAccessor(fDesiredClass, fContainerType, fAccessor, fRefcon);
}

int32_t eAEAccessor::Install(uint32_t desiredClass, uint32_t containerType, eAEAccessorProc accessor, void* refcon)
{
	const int32_t err = eAEManager::InstallObjectAccessor(desiredClass, containerType, accessor, refcon);
	// The registration is remembered on success alone, so the destructor has nothing to remove
	// after a failed install.
	if (err == 0) {
		fAccessor = accessor;
		fRefcon = refcon;
		fDesiredClass = desiredClass;
		fContainerType = containerType;
	}
	return err;
}

// Works like ~eAEAccessor, for the event table.
eAEEventHandler::~eAEEventHandler()
{
	if (fHandler != nullptr && fEventClass != 0 && fEventID != 0)
		eAEManager::RemoveEventHandler(fEventClass, fEventID, fHandler, fRefcon);
}

int32_t eAEEventHandler::Install(uint32_t eventClass, uint32_t eventID, eAEEventHandlerProc handler, void* refcon)
{
	const int32_t err = eAEManager::InstallEventHandler(eventClass, eventID, handler, refcon);
	if (err == 0) {
		fHandler = handler;
		fRefcon = refcon;
		fEventClass = eventClass;
		fEventID = eventID;
	}
	return err;
}
