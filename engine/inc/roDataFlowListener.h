#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "xIUnknown.h"

constexpr const char* kroXIDataFlowNotification = "roXIDataFlowNotification";

// Learns whether a source's pictures or samples flow and what aspect ratio
// its device reports. Video sources report under mask 3 (0 flowing, 1
// stopped), audio sources under mask 12 (4 nothing received yet, 0
// flowing). The id names the listener's owner (an asset id), by which the
// renderer hands it back.
//
// A renderer calls its listeners from whatever thread it reports on, with
// its listeners' lock held: a listener must not call back into the
// renderer, nor take a lock that a thread calling AddListener or
// RemoveListener may hold, such as the asset manager's table lock.
class roDataFlowListener {
public:
	explicit roDataFlowListener(int32_t id) : fID(id) {}
	virtual ~roDataFlowListener() = default;
	roDataFlowListener(const roDataFlowListener&) = delete;
	roDataFlowListener& operator=(const roDataFlowListener&) = delete;

	int32_t ListenerID() const { return fID; }
	virtual void DataFlowChanged(int32_t mask, int32_t state) = 0;
	virtual void AspectRatioChanged(float ratio) = 0;

private:
	const int32_t fID;
};

// The interface of renderers that report their flow. AddListener takes the
// listener and tells it the current state before it returns;
// RemoveListener hands the first listener with the id back to the caller
// (null when none), after which the renderer never calls it again.
class roXIDataFlowNotification : public xIUnknown {
public:
	virtual void AddListener(roDataFlowListener* listener) = 0;
	virtual roDataFlowListener* RemoveListener(int32_t id) = 0;
};

// Takes the first listener with the id out of a renderer's list and hands
// it back (null when none); the caller holds the list's lock.
inline roDataFlowListener* roTakeListener(std::vector<roDataFlowListener*>& listeners, int32_t id)
{
	auto it = std::find_if(listeners.begin(), listeners.end(),
		[id](const roDataFlowListener* l) { return l->ListenerID() == id; });
	if (it == listeners.end())
		return nullptr;
	roDataFlowListener* listener = *it;
	listeners.erase(it);
	return listener;
}
