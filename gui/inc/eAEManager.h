#pragma once
#include <cstdint>

#include "eAEDesc.h"

// An event handler: the event is a 'reco' of its parameters; results go
// into the reply, a 'reco' too. Answers 0 or an Apple-event code.
using eAEEventHandlerProc = int32_t (*)(const eAEDesc& event, eAEDesc& reply, void* refcon);
// An object accessor: the element or property of the container (a token,
// or 'null' for the application) named by the key form and key data,
// as a token in token. Answers 0 or an Apple-event code.
using eAEAccessorProc = int32_t (*)(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass,
	uint32_t form, const eAEDesc& keyData, eAEDesc& token, void* refcon);

// The process-wide tables of event handlers, keyed by (event class,
// event id), and object accessors, keyed by (desired class, container
// type); '****' in either place matches anything when nothing exact is
// installed. Installing a key again replaces its entry. The tables are
// guarded by one lock that is never held while a handler or accessor
// runs; handlers and accessors themselves run on the caller's thread
// (the main thread in this framework).
class eAEManager {
public:
	static constexpr int32_t kErrParameterMissed = -1715;
	static constexpr int32_t kErrNoSuchObject = -1728;
	static constexpr int32_t kErrNotAnObjectSpecifier = -1727;
	static constexpr int32_t kErrHandlerNotFound = -1717;
	static constexpr int32_t kErrEventNotHandled = -1708;
	// Object specifiers nest at most this deep.
	static constexpr int32_t kMaxDepth = 32;
	// 'all ' of an index resolves to at most this many tokens.
	static constexpr int32_t kMaxListed = 10000;

	static int32_t InstallEventHandler(uint32_t eventClass, uint32_t eventID, eAEEventHandlerProc handler,
		void* refcon);
	// Only the entry installed with that handler and reference constant
	// is removed, so an owner never removes another's; -1717 when none.
	static int32_t RemoveEventHandler(uint32_t eventClass, uint32_t eventID, eAEEventHandlerProc handler,
		void* refcon);
	static int32_t InstallObjectAccessor(uint32_t desiredClass, uint32_t containerType, eAEAccessorProc accessor,
		void* refcon);
	static int32_t RemoveObjectAccessor(uint32_t desiredClass, uint32_t containerType, eAEAccessorProc accessor,
		void* refcon);
	static int32_t EventHandlerCount();
	static int32_t ObjectAccessorCount();

	// Runs the handler of (class, id) on the event; the reply is made an
	// empty 'reco' first. -1708 when no handler is installed.
	static int32_t Dispatch(uint32_t eventClass, uint32_t eventID, const eAEDesc& event, eAEDesc& reply);
	// The parameter under key of an event, as it came: -1701 when absent.
	static int32_t GetParamDesc(const eAEDesc& event, uint32_t key, eAEDesc& out);

	// Resolves an object specifier into a token through the accessors,
	// container first. The index 'all ' (an absolute ordinal) asks the
	// accessor for index 1, 2, ... until it finds no more and gives a
	// 'list' of their tokens; a container that resolved to a 'list' is
	// resolved item by item unless an accessor for ('want', 'list') is
	// installed. token is 'null' on failure.
	static int32_t AEResolve(const eAEDesc& specifier, eAEDesc& token);
};

// Installs one object accessor and removes it when destroyed.
class eAEAccessor {
public:
	eAEAccessor() = default;
	~eAEAccessor();
	eAEAccessor(const eAEAccessor&) = delete;
	eAEAccessor& operator=(const eAEAccessor&) = delete;

	int32_t Install(uint32_t desiredClass, uint32_t containerType, eAEAccessorProc accessor, void* refcon);

private:
	eAEAccessorProc fAccessor = nullptr;
	void* fRefcon = nullptr;
	uint32_t fDesiredClass = 0;
	uint32_t fContainerType = 0;
};

// Installs one event handler and removes it when destroyed.
class eAEEventHandler {
public:
	eAEEventHandler() = default;
	~eAEEventHandler();
	eAEEventHandler(const eAEEventHandler&) = delete;
	eAEEventHandler& operator=(const eAEEventHandler&) = delete;

	int32_t Install(uint32_t eventClass, uint32_t eventID, eAEEventHandlerProc handler, void* refcon);

private:
	eAEEventHandlerProc fHandler = nullptr;
	void* fRefcon = nullptr;
	uint32_t fEventClass = 0;
	uint32_t fEventID = 0;
};
