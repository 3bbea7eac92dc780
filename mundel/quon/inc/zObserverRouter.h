#pragma once
#include <cstdint>
#include <vector>

#include "zObserver.h"

// A routing target of zObserverRouter. Reference counted, 1 at
// construction; Release deletes it at 0. Used only on the delivering
// thread of its router, so the count is not atomic.
class zObserverRouterBase {
public:
	// True when the target handled the message.
	virtual bool Execute(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) = 0;
	virtual ~zObserverRouterBase() = default;

	int32_t AddRef() { return ++fRefCount; }
	int32_t Release()
	{
		const int32_t count = --fRefCount;
		if (count == 0)
			delete this;
		return count;
	}

private:
	int32_t fRefCount = 1;
};

// A target that calls one member function of an object it does not own.
template <class T>
class zObserverRouterFunctor : public zObserverRouterBase {
public:
	using Method = bool (T::*)(uint32_t, zRecord*, zRecord*, zRecord*);

	zObserverRouterFunctor(T* object, Method method) : fObject(object), fMethod(method) {}

	bool Execute(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override
	{
		return (fObject->*fMethod)(what, message, newValues, oldValues);
	}

private:
	T* fObject;
	Method fMethod;
};

// An observer that hands each message to the targets whose routes match
// what it is about: message code, table ID ('tbid', 0 when absent), the
// message's record ID and a variable present in the new or else the old
// values. A key of kAny matches everything. Each target is called at most
// once per message, in the order of its first matching route; when none
// reports it handled the message, handle_Default runs once.
// Delivering thread only.
class zObserverRouter : public zObserver {
public:
	static constexpr uint32_t kAnyWhat = 0xFFFFFFFF;
	static constexpr int32_t kAnyID = -1;
	static constexpr uint32_t kAnyVariable = 0xFFFFFFFF;

	zObserverRouter() = default;
	~zObserverRouter() override;  // releases every route's target

	// Appends a route; takes over the caller's reference to target.
	void AddHandler(zObserverRouterBase* target, uint32_t what, int32_t tableID, int32_t recordID,
		uint32_t variableID);
	// Removes the first route equal in all five fields and releases its
	// target; nothing when none is.
	void RemoveHandler(zObserverRouterBase* target, uint32_t what, int32_t tableID, int32_t recordID,
		uint32_t variableID);
	// Removes every route naming exactly this table and record ID (kAnyID
	// only matches kAnyID), releasing their targets.
	void RemoveHandlerByRecord(int32_t tableID, int32_t recordID);

	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	// Runs when no target handled a message; the base does nothing.
	virtual bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);

private:
	struct Route {
		zObserverRouterBase* target;  // one reference held by the route
		uint32_t what;
		int32_t tableID;
		int32_t recordID;
		uint32_t variableID;
	};

	static bool matches(const Route& route, uint32_t what, const zRecord* message,
		const zRecord* newValues, const zRecord* oldValues);

	std::vector<Route> fRoutes;  // in registration order
};
