/*
 * Carries a renderer's report to the asset table in two steps. The listener packs the change into
 * a record and posts it, and the observer unpacks it and calls the manager's setter, which may
 * then wait for the table lock.
 */
#include "bAssetDataFlow.h"

#include "bAssetManager.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

// Sender and receiver agree only through these codes and keys, so both sides must change together.
constexpr uint32_t kFlowChanged = 'bFlo';
constexpr uint32_t kAspectChanged = 'bAsp';
constexpr zVarID kNoteAsset = 'asID';
constexpr zVarID kNoteMask = 'bFmk';
constexpr zVarID kNoteBits = 'bFbt';
constexpr zVarID kNoteRatio = 'DvAR';

}  // namespace

void bAssetDataFlowListener::DataFlowChanged(int32_t mask, int32_t state)
{
	auto* note = new zRecord;
	note->SetUInt32(kVarWhat, kFlowChanged);
	// The listener's id is the asset id it was constructed with.
	note->SetInt32(kNoteAsset, ListenerID());
	note->SetInt32(kNoteMask, mask);
	note->SetInt32(kNoteBits, state);
	zObserverHandler::PostNotification(fObserverID, note);
}

void bAssetDataFlowListener::AspectRatioChanged(float ratio)
{
	auto* note = new zRecord;
	note->SetUInt32(kVarWhat, kAspectChanged);
	note->SetInt32(kNoteAsset, ListenerID());
	note->SetFloat(kNoteRatio, ratio);
	zObserverHandler::PostNotification(fObserverID, note);
}

void bFlowObserver::HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (message == nullptr)
		return;
	const int32_t assetID = message->AsInt32(kNoteAsset, 0);
	switch (what) {
	case kFlowChanged:
		// A missing mask reads as 0, and SetDataFlowBits then leaves the state as it was.
		fManager->SetDataFlowBits(assetID, message->AsInt32(kNoteMask, 0), message->AsInt32(kNoteBits, 0));
		break;
	case kAspectChanged:
		fManager->SetDeviceAspectRatio(assetID, message->AsFloat(kNoteRatio, 0.0f));
		break;
	default:
		break;
	}
}
