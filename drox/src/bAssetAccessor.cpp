/*
 * Gives typed access to the variables of one asset record. Nothing is cached: a getter reads the
 * record at the moment of the call, with a default for a missing variable, and a setter writes
 * straight through. No lock is taken here, so a caller working on a record inside a shared table
 * must hold that table's lock. The record is used without a null test.
 */
#include "bAssetAccessor.h"

#include "bKeys.h"
#include "zRecord.h"

const char* bAssetAccessor::Type() const
{
	// A missing type reads as null, not as empty text, so test it before comparing. The name,
	// unique id and url getters do the same.
	return fRecord->AsCString(kKeyType, nullptr);
}

void bAssetAccessor::SetType(const char* type)
{
	fRecord->SetCString(kKeyType, type);
}

const char* bAssetAccessor::Name() const
{
	return fRecord->AsCString(kKeyName, nullptr);
}

void bAssetAccessor::SetName(const char* name)
{
	fRecord->SetCString(kKeyName, name);
}

int32_t bAssetAccessor::MediaType() const
{
	return fRecord->AsInt32(kKeyMediaType, kMediaNone);
}

void bAssetAccessor::SetMediaType(int32_t type)
{
	fRecord->SetInt32(kKeyMediaType, type);
}

const char* bAssetAccessor::UniqueId() const
{
	return fRecord->AsCString(kKeyUniqueID, nullptr);
}

void bAssetAccessor::SetUniqueId(const char* id)
{
	fRecord->SetCString(kKeyUniqueID, id);
}

const char* bAssetAccessor::Url() const
{
	return fRecord->AsCString(kKeyUrl, nullptr);
}

void bAssetAccessor::SetUrl(const char* url)
{
	fRecord->SetCString(kKeyUrl, url);
}

int32_t bAssetAccessor::ShotId() const
{
	return fRecord->AsInt32(kKeyShotID, 0);
}

void bAssetAccessor::SetShotId(int32_t id)
{
	fRecord->SetInt32(kKeyShotID, id);
}

int32_t bAssetAccessor::CreatedForLayer() const
{
	// Missing reads as -1 rather than 0, which keeps "nothing recorded" apart from a recorded 0.
	return fRecord->AsInt32(kKeyCreatedForLayer, -1);
}

void bAssetAccessor::SetCreatedForLayer(int32_t kind)
{
	fRecord->SetInt32(kKeyCreatedForLayer, kind);
}

bool bAssetAccessor::IsBlankShot() const
{
	return fRecord->AsBool(kKeyBlankShot, false);
}

void bAssetAccessor::SetBlankShot(bool blank)
{
	fRecord->SetBool(kKeyBlankShot, blank);
}

bool bAssetAccessor::DontSave() const
{
	return fRecord->AsBool(kKeyDontSave, false);
}

void bAssetAccessor::SetDontSave(bool dontSave)
{
	fRecord->SetBool(kKeyDontSave, dontSave);
}

bool bAssetAccessor::IsUnavailable() const
{
	return fRecord->AsBool(kKeyUnavailable, false);
}

void bAssetAccessor::SetUnavailable(bool unavailable)
{
	fRecord->SetBool(kKeyUnavailable, unavailable);
}

int32_t bAssetAccessor::DataFlowState() const
{
	return fRecord->AsInt32(kKeyDataFlowState, 0);
}

void bAssetAccessor::SetDataFlowState(int32_t state)
{
	fRecord->SetInt32(kKeyDataFlowState, state);
}

void bAssetAccessor::SetDeviceAspectRatio(float ratio)
{
	fRecord->SetFloat(kKeyDeviceAspectRatio, ratio);
}

int32_t bAssetAccessor::InputCount() const
{
	return fRecord->AsInt32(kKeyInputCount, 0);
}

int32_t bAssetAccessor::VeilTrackCount() const
{
	return fRecord->AsInt32(kKeyVeilTrackCount, 0);
}

int32_t bAssetAccessor::StillImageTracks() const
{
	return fRecord->AsInt32(kKeyStillImageTracks, 0);
}

int32_t bAssetAccessor::AlphaTrackCount() const
{
	return fRecord->AsInt32(kKeyAlphaTrackCount, 0);
}

int32_t bAssetAccessor::AudioTracks() const
{
	return fRecord->AsInt32(kKeyAudioTracks, 0);
}

int32_t bAssetAccessor::VideoTracks() const
{
	return fRecord->AsInt32(kKeyVideoTracks, 0);
}

void bAssetAccessor::SetLazyTracks(int32_t count)
{
	fRecord->SetInt32(kKeyLazyTracks, count);
}

// Drops the variables that describe the running session. Afterwards the getters fall back to their
// defaults: ShotId gives 0, IsUnavailable false and DataFlowState 0. The blank-shot and don't-save
// marks are not in the list and stay.
void bAssetAccessor::StripRuntimeState()
{
	// A new variable that holds only session state has to be added to this list, or it survives
	// the strip.
	for (zVarID id : { kKeyIconState, kKeyUnavailable, kKeyShotID, kKeyDataFlowState, kKeyDeviceAspectRatio })
		fRecord->RemoveID(id);
}
