/*
 * Gives the editor's panels their common ground: access to the host's shot, model and assets,
 * lookup of the selected layer and channel, undo marks, and the popup index to edge mask
 * conversion. Selection lookups start at the host and go from layer to channel.
 * CopyToPlayingInstance carries chosen variables from the edited shot to the instance now on a
 * layer, using FindPlayingInstance to locate it and copy_event_values to move the values.
 */
#include "qosePanelGlass.h"

#include "bAssetManager.h"
#include "bShotAccessors.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePanelHost.h"
#include "zRecord.h"
#include "zUndo.h"

namespace {

// Position popup items, in order: left, top, right, bottom, centre, then
// the corners top left, top right, bottom left, bottom right.
const int32_t kEdgeMasks[] = {16, 256, 64, 4, 340, 272, 320, 20, 68};
constexpr int32_t kEdgeMaskCount = int32_t(sizeof(kEdgeMasks) / sizeof(kEdgeMasks[0]));
constexpr int32_t kCentreIndex = 4;

}  // namespace

qosePanelHost::~qosePanelHost() = default;

// The host must not be null and must outlive the panel, since it is used here and by the
// forwarding methods without a test.
qosePanelGlass::qosePanelGlass(ePurse& purse, qosePanelHost* host)
	: qoSessionGlass(purse, host->Session()), fHost(host)
{
}

qosePanelGlass::~qosePanelGlass() = default;

bShotAccessor* qosePanelGlass::ShotAccessor() { return fHost->ShotAccessor(); }
qoEditorModel* qosePanelGlass::EditorModel() { return fHost->EditorModel(); }
bAssetManager* qosePanelGlass::AssetManager() { return fHost->AssetManager(); }
qoDisplayGlass* qosePanelGlass::PreviewDisplay() { return fHost->PreviewDisplay(); }
uint32_t qosePanelGlass::CurrentPanelBit() { return fHost->CurrentPanelBit(); }
zRecord* qosePanelGlass::LayerCriteria() { return fHost->LayerCriteria(); }
void qosePanelGlass::Commit() { fHost->Commit(); }
void qosePanelGlass::RefreshEditor() { fHost->RefreshEditor(); }
void qosePanelGlass::RefreshLayerTabs() { fHost->RefreshLayerTabs(); }

qoClockController* qosePanelGlass::ClockController()
{
	return fSession != nullptr ? fSession->ClockController() : nullptr;
}

qoTickerSet* qosePanelGlass::LiveTickerSet()
{
	return fSession != nullptr ? fSession->TickerSet() : nullptr;
}

int32_t qosePanelGlass::SetChannelSource(int32_t assetID, bChannelAccessor* channel)
{
	return fHost->SetChannelSource(assetID, channel);
}

void qosePanelGlass::RemoveAsset(int32_t assetID)
{
	bAssetManager* assets = AssetManager();
	if (assetID != 0 && assets != nullptr)
		assets->RemoveAsset(assetID);
}

int32_t qosePanelGlass::GetSelectedLayer(bLayerAccessor* layer)
{
	return fHost->FindSelectedLayer(layer);
}

int32_t qosePanelGlass::GetSelectedChannel(bChannelAccessor* channel)
{
	bLayerAccessor layer;
	if (int32_t err = GetSelectedLayer(&layer); err != 0)
		return err;
	const int32_t number = fHost->SelectedChannel();
	// Channels are numbered 1 to 3; another number, such as 0 or 7, falls back to channel 1.
	return layer.find_channel(channel, number >= 1 && number <= 3 ? number : 1, false);
}

int32_t qosePanelGlass::AttachSelectedLayer(roEventAccessor* accessor)
{
	bLayerAccessor layer;
	if (int32_t err = GetSelectedLayer(&layer); err != 0)
		return err;
	// Attaching by record ID and table lets the accessor go on working after the local layer is
	// gone. Writes through it are given the shot's undo.
	accessor->Attach(layer.GetRecordID(), layer.GetTable(), roEventAccessor::kLockPerCall,
		ShotAccessor()->GetUndo());
	return 0;
}

int32_t qosePanelGlass::AttachSelectedChannel(roEventAccessor* accessor)
{
	bChannelAccessor channel;
	if (int32_t err = GetSelectedChannel(&channel); err != 0)
		return err;
	accessor->Attach(channel.GetRecordID(), channel.GetTable(), roEventAccessor::kLockPerCall,
		ShotAccessor()->GetUndo());
	return 0;
}

void qosePanelGlass::MarkUndo()
{
	zUndo* undo = ShotAccessor()->GetUndo();
	if (undo == nullptr)
		return;
	undo->Mark(int32_t(kUndoMark));
	// A new action makes the undone steps invalid, so redo is emptied along with the mark.
	undo->MakeRedoEmpty();
}

// Returns 0 with playing attached to the first layer that shows the edited shot, or -1 when there
// is no model, no shot or no such layer.
int32_t qosePanelGlass::FindPlayingInstance(bShotAccessor* playing)
{
	qoEditorModel* model = EditorModel();
	const int32_t shotID = ShotAccessor()->GetRecordID();
	if (model == nullptr || shotID == 0)
		return -1;
	int32_t result = -1;
	model->LockRead();
	for (int32_t kind = kLayerOverlay; kind <= kLayerText && result != 0; kind++) {
		if (model->ShotOnLayer(kind) != shotID)
			continue;
		model->CurrentShotOfLayer(playing, kind);
		result = 0;
	}
	model->UnlockRead();
	return result;
}

void qosePanelGlass::CopyToPlayingInstance(bShotAccessor* source, const zVarID* variables, int32_t count,
	qoseCopyScope scope)
{
	bShotAccessor playing;
	if (FindPlayingInstance(&playing) != 0)
		return;
	bShotChannelIterator edited(source);
	bShotChannelIterator onAir(&playing);
	// Both shots are walked in step until the shorter one ends. Channels are paired by place and
	// copied only when their sources match: 5, 7, 9 against 5, 8, 9 copies the first and third.
	for (edited.Start(), onAir.Start(); edited.fValid && onAir.fValid; edited.Next(), onAir.Next()) {
		if (edited.fChannel.GetSourceID() != onAir.fChannel.GetSourceID())
			continue;
		if (scope == qoseCopyScope::kChannel) {
			copy_event_values(&edited.fChannel, &onAir.fChannel, variables, count);
			continue;
		}
		bMediaAccessor from;
		bMediaAccessor to;
		for (int32_t n = 0; edited.fChannel.MediaItemAt(&from, n) == 0 && onAir.fChannel.MediaItemAt(&to, n) == 0;
			 n++)
			copy_event_values(&from, &to, variables, count);
	}
}

void copy_event_values(roEventAccessor* source, roEventAccessor* destination, const zVarID* variables,
	int32_t count)
{
	// Write first, then read: the table's lock lets its write owner add a
	// read hold, never a reader ask for the write lock.
	zRecord* to = destination->LockWrite();
	const zRecord* from = source->LockRead();
	if (to != nullptr && from != nullptr) {
		for (int32_t i = 0; i < count; i++)
			if (to->VariablePutOne(*from, variables[i]) != 0)
				to->RemoveID(variables[i]);
	}
	source->UnlockRead();
	destination->UnlockWrite();
}

// Corner masks are the sum of their two edges: index 5, top left, is 272 = 256 + 16. The centre is
// all four edges, 340, and stands in for an index out of range, including the -1 of an empty
// popup.
int32_t qosePanelGlass::EdgeMaskFromIndex(int32_t index)
{
	return index >= 0 && index < kEdgeMaskCount ? kEdgeMasks[index] : kEdgeMasks[kCentreIndex];
}

// A mask not in the table reads as the centre, so an unset 0 gives index 4.
int32_t qosePanelGlass::IndexFromEdgeMask(int32_t mask)
{
	for (int32_t i = 0; i < kEdgeMaskCount; i++)
		if (kEdgeMasks[i] == mask)
			return i;
	return kCentreIndex;
}
