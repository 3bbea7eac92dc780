#include "qoHostResolver.h"

#include <memory>
#include <string>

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
	std::lock_guard<std::mutex> hold(fLock);
	fThreads.emplace_back([name = std::string(host), note = std::move(owned), observerID]() mutable {
		zString address;
		if (zSocket::DNSLookup(name.c_str(), address) != 0 || address.Length() == 0)
			return;
		note->SetCString(kAddressKey, address.String());
		zObserverHandler::PostNotification(observerID, note.release());
	});
}

void qoHostResolver::Wait()
{
	std::vector<std::thread> threads;
	{
		std::lock_guard<std::mutex> hold(fLock);
		threads.swap(fThreads);
	}
	for (std::thread& thread : threads)
		thread.join();
}
