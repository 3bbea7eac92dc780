#include "qomDocState.h"

#include "bTableLocks.h"
#include "zQuonStrings.h"
#include "zRecord.h"

void qomDocState::Attach(zTable* table, int32_t recordID)
{
	fTable = table;
	fRecordID = recordID;
}

int32_t qomDocState::ExportForSave(zRecord* out) const
{
	if (fTable == nullptr || out == nullptr)
		return -1;
	bReadLock lock(fTable);
	const zRecord* record = fTable->GetRecord(fRecordID);
	if (record == nullptr)
		return -1;
	out->Copy(*record, true, false);
	return 0;
}

const zRecord* qomDocState::transition_locked() const
{
	const zRecord* record = fTable->GetRecord(fRecordID);
	if (record == nullptr)
		return nullptr;
	return const_cast<zRecord*>(record)->FindChildByStrVariable(kVarXMLTag, "transition_state", false, 1,
		zRecord::kMatchEqual);
}

bool qomDocState::HasTransitionState() const
{
	if (fTable == nullptr)
		return false;
	bReadLock lock(fTable);
	return transition_locked() != nullptr;
}

int32_t qomDocState::GetTransitionState(qomTransitionState* out) const
{
	if (fTable == nullptr || out == nullptr)
		return -1;
	bReadLock lock(fTable);
	const zRecord* state = transition_locked();
	if (state == nullptr)
		return -1;
	out->fHas = state->ExistsName("selected");
	out->fSelected = state->AsInt32("selected", 0);
	return 0;
}
