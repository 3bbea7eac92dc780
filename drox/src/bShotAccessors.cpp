/*
 * Gives access to the tree under a shot, where a shot's children are layers, a layer's are
 * channels and a channel's are media items. Lookups scan the child records under the theater's
 * lock and then attach the caller's accessor to the id they found, so accessors carry ids and not
 * record pointers. bShotChannelIterator builds on LayerAt and ChannelAt to visit a shot's channels
 * layer by layer.
 */
#include "bShotAccessors.h"

#include "roFieldIDs.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

struct KindCode {
	int32_t kind;
	int32_t code;
};
// Read in both directions, so neither column may repeat a value, or a kind would not come back
// from its own code.
constexpr KindCode kKindCodes[] = { { kLayerOverlay, 2 }, { kLayerNormal, -5 }, { kLayerUnderlay, 5 },
	{ kLayerAudio, -10 }, { kLayerText, 10 } };

constexpr zVarID kKeyBorder = 'soBD';
constexpr int32_t kTypeLayer = 4;

// Holds the theater of an accessor for reading or writing while in scope;
// Record() is the accessor's event, null when it is missing.
class EventHold {
public:
	// The theater is remembered here so that the destructor unlocks the one that was locked, even
	// if the accessor is attached elsewhere in the meantime.
	EventHold(roEventAccessor* accessor, bool write) : fTheater(accessor->GetTable()), fWrite(write)
	{
		if (fTheater == nullptr)
			return;
		if (fWrite)
			fTheater->LockWrite();
		else
			fTheater->LockRead();
		fRecord = fTheater->GetRecord(accessor->GetRecordID());
	}
	~EventHold()
	{
		if (fTheater == nullptr)
			return;
		if (fWrite)
			fTheater->UnlockWrite();
		else
			fTheater->UnlockRead();
	}
	// A copy would unlock the theater a second time.
	EventHold(const EventHold&) = delete;
	EventHold& operator=(const EventHold&) = delete;
	zRecord* Record() const { return fRecord; }

private:
	roTheater* fTheater;
	bool fWrite;
	zRecord* fRecord = nullptr;
};

void attach_child(roEventAccessor* parent, roEventAccessor* child, int32_t id)
{
	child->Attach(id, parent->GetTable(), roEventAccessor::kLockPerCall, parent->GetUndo());
}

// The n-th child of the parent's event that matches, attached to out.
template <typename Match>
int32_t nth_matching(roEventAccessor* parent, roEventAccessor* out, int32_t n, Match match)
{
	if (n < 0)
		return -1;
	int32_t found = -1;
	{
		EventHold hold(parent, false);
		if (hold.Record() == nullptr)
			return -1;
		// Counts matches, not children: with a layer, another event and a layer, n = 1 finds the
		// third child.
		int32_t seen = 0;
		for (zRecord* child : hold.Record()->Children()) {
			if (!match(*child))
				continue;
			if (seen++ == n) {
				found = child->RecordID();
				break;
			}
		}
	}
	// The read hold ended with the block above; only the id leaves it, not the record pointer.
	if (found < 0)
		return -1;
	attach_child(parent, out, found);
	return 0;
}

}  // namespace

// An unlisted code gives 0, while bLayerCodeOfKind turns an unlisted kind into 2, the overlay's
// code. The two are therefore inverse only for the rows of the table.
int32_t bLayerKindOfCode(int32_t zorder)
{
	for (const KindCode& row : kKindCodes) {
		if (row.code == zorder)
			return row.kind;
	}
	return 0;
}

int32_t bLayerCodeOfKind(int32_t kind)
{
	for (const KindCode& row : kKindCodes) {
		if (row.kind == kind)
			return row.code;
	}
	return 2;
}

bShotAccessor::~bShotAccessor() = default;
bLayerAccessor::~bLayerAccessor() = default;
bChannelAccessor::~bChannelAccessor() = default;
bMediaAccessor::~bMediaAccessor() = default;

int32_t bShotAccessor::find_layer(bLayerAccessor* layer, int32_t kind, bool create)
{
	// Writing is locked only when a layer may have to be added.
	EventHold hold(this, create);
	zRecord* shot = hold.Record();
	if (shot == nullptr)
		return -1;
	int32_t walked = 0;
	for (zRecord* child : shot->Children()) {
		walked++;
		if (bLayerKindOfCode(child->AsInt32(kRoFieldZorder, 0)) == kind) {
			attach_child(this, layer, child->RecordID());
			return 0;
		}
	}
	if (!create) {
		// Attaching to 0 keeps a caller who ignores the result from working on whatever layer the
		// accessor held before.
		attach_child(this, layer, 0);
		return -1;
	}
	int32_t id = 0;
	GetTable()->AddEvent(kTypeLayer, GetRecordID(), &id, 0, 0, 0);
	if (id == 0)
		return -1;
	attach_child(this, layer, id);
	// The count was taken before the new layer was added, so in a shot with two children the new
	// one gets number 3.
	layer->SetChannelID(walked + 1, false);
	layer->SetZOrder(bLayerCodeOfKind(kind), false);
	return 0;
}

int32_t bShotAccessor::LayerAt(bLayerAccessor* layer, int32_t n)
{
	return nth_matching(this, layer, n,
		[](const zRecord& child) { return child.AsInt32(kRoFieldEventType, 0) == kTypeLayer; });
}

int32_t bLayerAccessor::RemoveAllChannels()
{
	EventHold hold(this, true);
	zRecord* layer = hold.Record();
	if (layer == nullptr)
		return -1;
	// Taking the first child each time needs no index while the list shrinks; RemoveChild gives up
	// the record, which is deleted here.
	while (layer->ChildCount() > 0)
		delete layer->RemoveChild(0);
	return 0;
}

int32_t bLayerAccessor::find_channel(bChannelAccessor* channel, int32_t number, bool create)
{
	EventHold hold(this, create);
	zRecord* layer = hold.Record();
	if (layer == nullptr)
		return -1;
	for (zRecord* child : layer->Children()) {
		if (child->AsInt32(kRoFieldChannelID, 0) == number) {
			attach_child(this, channel, child->RecordID());
			return 0;
		}
	}
	// Unlike find_layer, a miss without create leaves the accessor as it was.
	if (!create || GetTable() == nullptr)
		return -1;
	int32_t id = 0;
	GetTable()->AddEvent(roTheater::kTypeShot, GetRecordID(), &id, 0, 0, 0);
	if (id == 0)
		return -1;
	attach_child(this, channel, id);
	channel->SetChannelID(number, false);
	return 0;
}

int32_t bLayerAccessor::ChannelAt(bChannelAccessor* channel, int32_t n)
{
	// Detached first, so that a miss does not leave the accessor on the channel of an earlier
	// call.
	channel->Attach(0, nullptr, kLockNone, nullptr);
	return nth_matching(this, channel, n,
		[](const zRecord& child) { return child.AsInt32(kRoFieldEventType, 0) == roTheater::kTypeShot; });
}

int32_t bChannelAccessor::set_or_remove(zVarID id, int32_t value)
{
	// Zero is stored as an absent field, never as a number.
	return value == 0 ? RemoveField(id) : SetInt32(id, value);
}

int32_t bChannelAccessor::SetBorderAsset(int32_t id) { return set_or_remove(kKeyBorder, id); }
int32_t bChannelAccessor::SetChromaKeyId(int32_t id) { return set_or_remove(kRoFieldChromaConfigID, id); }

int32_t bChannelAccessor::MediaItemAt(bMediaAccessor* item, int32_t n)
{
	// A nested shot counts as an item beside plain sources, so this index differs from those of
	// AudioItemAt and VideoItemAt: with a video source and then an audio source, item 1 here is
	// audio item 0.
	return nth_matching(this, item, n, [](const zRecord& child) {
		const int32_t type = child.AsInt32(kRoFieldEventType, 0);
		return type == roTheater::kTypeSource || type == roTheater::kTypeShot;
	});
}

int32_t bChannelAccessor::AudioItemAt(bMediaAccessor* item, int32_t n)
{
	return nth_matching(this, item, n,
		[](const zRecord& child) { return child.AsUInt32(kRoFieldRoMediaType, 0) == 'audo'; });
}

int32_t bChannelAccessor::VideoItemAt(bMediaAccessor* item, int32_t n)
{
	return nth_matching(this, item, n,
		[](const zRecord& child) { return child.AsUInt32(kRoFieldRoMediaType, 0) == 'vido'; });
}

int32_t bChannelAccessor::AddMediaItem(bMediaAccessor* item)
{
	if (GetTable() == nullptr)
		return -1;
	int32_t id = 0;
	{
		EventHold hold(this, true);
		// The channel's record is checked under the same hold that adds the item, so it cannot
		// disappear between the two steps.
		if (hold.Record() == nullptr)
			return -1;
		GetTable()->AddEvent(roTheater::kTypeSource, GetRecordID(), &id, 0, 0, 0);
	}
	if (id == 0)
		return -1;
	attach_child(this, item, id);
	return 0;
}

bool bChannelAccessor::HasVeilGraphic()
{
	zRecord* graphic = nullptr;
	return FindVeilGraphic(&graphic, false) == 0 && graphic != nullptr;
}

int64_t bMediaAccessor::MediaTimeAt(int64_t programTime, int64_t mediaTimescale, int64_t mediaDuration, int32_t which)
{
	EventHold hold(this, false);
	const zRecord* item = hold.Record();
	// 0 is also a valid time, so a caller cannot tell a missing item by the result.
	if (item == nullptr)
		return 0;
	int64_t mediaTime = 0;
	int64_t position = 0;
	roTheater::EventTimeAt(programTime, item, item->AsInt32(kRoFieldActionFlags, 2), GetTable()->Timescale(),
		mediaTimescale, mediaDuration, &mediaTime, &position);
	// Only 1 selects the media time; other values give the position.
	return which == 1 ? mediaTime : position;
}

void bShotChannelIterator::Start()
{
	fLayerIndex = 0;
	fChannelIndex = 0;
	settle();
}

void bShotChannelIterator::Next()
{
	if (!fValid)
		return;
	fChannelIndex++;
	settle();
}

// Stays on the current layer while it has a channel at fChannelIndex, otherwise tries the first
// channel of the next layer. With layers of 1, 0 and 2 channels the stops are (0,0), (2,0) and
// (2,1), then fValid stays false. Positions are plain indexes, so removing a layer or channel
// during a walk shifts the ones behind it.
void bShotChannelIterator::settle()
{
	fValid = false;
	while (fShot->LayerAt(&fLayer, fLayerIndex) == 0) {
		if (fLayer.ChannelAt(&fChannel, fChannelIndex) == 0) {
			fValid = true;
			return;
		}
		fLayerIndex++;
		fChannelIndex = 0;
	}
}
