/*
 * Looks up host names on detached threads, so the caller does not wait for DNS. A lookup that
 * finds an address posts the caller's message with it; found or not, it then lowers the shared
 * count on which Wait and the destructor block.
 */
#include "qoHostResolver.h"

#include <string>
#include <system_error>
#include <thread>

#include "zObserverHandler.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"

qoHostResolver::~qoHostResolver()
{
	Wait();
}

void qoHostResolver::Resolve(const char* host, zRecord* message, int32_t observerID)
{
	std::unique_ptr<zRecord> owned(message);
	if (host == nullptr || *host == 0 || owned == nullptr)
		return;
	{
		std::lock_guard<std::mutex> hold(fFlights->lock);
		// Counted before the thread exists, so a Wait that follows cannot see zero while this
		// lookup is pending.
		++fFlights->count;
	}
	auto lookup = [flights = fFlights, name = std::string(host), note = std::move(owned), observerID]() mutable {
		zString address;
		if (zSocket::DNSLookup(name.c_str(), address) == 0 && address.Length() > 0) {
			note->SetCString(kAddressKey, address.String());
			zObserverHandler::PostNotification(observerID, note.release());
		}
		std::lock_guard<std::mutex> hold(flights->lock);
		--flights->count;
		flights->ended.notify_all();
	};
	try {
		std::thread(std::move(lookup)).detach();
	} catch (const std::system_error&) {
		// No thread: the name goes unresolved, as one that does not resolve.
		std::lock_guard<std::mutex> hold(fFlights->lock);
		// Without this the count would never return to zero and Wait would block forever.
		--fFlights->count;
	}
}

void qoHostResolver::Wait()
{
	std::unique_lock<std::mutex> hold(fFlights->lock);
	fFlights->ended.wait(hold, [this] { return fFlights->count == 0; });
}
