/*
 * Maps chroma-key settings onto the fields of one zRecord. Setters write through fSetter, except
 * that SetSettings puts the modification counter straight into the record; getters read the record
 * and supply a default. SetSettings and GetSettings move a whole roChromaKeyParams while the other
 * methods touch single fields of the same record, so values written one way are seen the other
 * way. The key angle and the automatic-colour flag are not carried by either.
 */
#include "roChromaKeyAccessor.h"

#include "roChromaKeyParams.h"
#include "roFieldIDs.h"
#include "zRecord.h"

// The record must be non-null and must outlive the accessor, as the methods use the stored pointer
// directly.
roChromaKeyAccessor::roChromaKeyAccessor(zRecord* configuration) : fRecord(configuration)
{
}

zString roChromaKeyAccessor::GetUniqueID() const
{
	return zString(fRecord->AsCString(kRoFieldUniqueID, ""));
}

void roChromaKeyAccessor::SetUniqueID(const char* id) { fSetter.SetCString(fRecord, kRoFieldUniqueID, id); }
bool roChromaKeyAccessor::IsConfigured() const { return fRecord->AsBool(kRoFieldCkConfigured, false); }
void roChromaKeyAccessor::SetConfigured(bool configured) { fSetter.SetBool(fRecord, kRoFieldCkConfigured, configured); }
bool roChromaKeyAccessor::IsUserColor() const { return fRecord->AsBool(kRoFieldCkUserColor, false); }
void roChromaKeyAccessor::SetUserColor(bool userColor) { fSetter.SetBool(fRecord, kRoFieldCkUserColor, userColor); }
int32_t roChromaKeyAccessor::GetTimestamp() const { return fRecord->AsInt32(kRoFieldTimestamp, 0); }
void roChromaKeyAccessor::SetTimestamp(int32_t timestamp) { fSetter.SetInt32(fRecord, kRoFieldTimestamp, timestamp); }
// Leaves the timestamp alone. roChromaKeyRenderer::BuildIfChanged redoes built tables only when
// the counter has risen, so a new key colour needs a new timestamp too.
void roChromaKeyAccessor::SetKeyCb(float cb) { fSetter.SetFloat(fRecord, kRoFieldCkKeyCb, cb); }
void roChromaKeyAccessor::SetKeyCr(float cr) { fSetter.SetFloat(fRecord, kRoFieldCkKeyCr, cr); }

void roChromaKeyAccessor::SetSourceEncoding(int32_t sampling)
{
	fSetter.SetInt32(fRecord, kRoFieldCkSourceEncoding, sampling);
}

void roChromaKeyAccessor::SetSourceEncodingWidth(int32_t width)
{
	fSetter.SetInt32(fRecord, kRoFieldCkSourceEncodingWidth, width);
}

// The counter changes with every adjustment of the key; it is not part of
// what the user undoes.
void roChromaKeyAccessor::SetSettings(const roChromaKeyParams& params)
{
	fRecord->SetInt32(kRoFieldTimestamp, params.modificationCounter);
	fSetter.SetBool(fRecord, kRoFieldCkActive, params.keyingOn != 0);
	fSetter.SetFloat(fRecord, kRoFieldCkKeyCb, params.keyCb);
	fSetter.SetFloat(fRecord, kRoFieldCkKeyCr, params.keyCr);
	fSetter.SetFloat(fRecord, kRoFieldCkKeyCutoff, params.keyCutoff);
	fSetter.SetBool(fRecord, kRoFieldCkEdgeBlendActive, params.edgeBlend != 0);
	fSetter.SetInt32(fRecord, kRoFieldCkLumaClipHi, params.lumaClipHigh);
	fSetter.SetInt32(fRecord, kRoFieldCkBlackClip, params.blackClip);
	fSetter.SetInt32(fRecord, kRoFieldCkSourceEncoding, int32_t(params.sourceSampling));
	fSetter.SetInt32(fRecord, kRoFieldCkSourceEncodingWidth, params.sourceEncodingWidth);
}

// Overlays the record on *params: a field the record lacks keeps the value the caller put there,
// so initialise the struct first.
void roChromaKeyAccessor::GetSettings(roChromaKeyParams* params) const
{
	if (params == nullptr)
		return;
	roChromaKeyParams& p = *params;
	// The false fallback would switch keying off for a record without this field, hence the test
	// for its presence.
	if (fRecord->ExistsID(kRoFieldCkActive))
		p.keyingOn = fRecord->AsBool(kRoFieldCkActive, false) ? 1 : 0;
	p.modificationCounter = fRecord->AsInt32(kRoFieldTimestamp, p.modificationCounter);
	p.keyCb = fRecord->AsFloat(kRoFieldCkKeyCb, p.keyCb);
	p.keyCr = fRecord->AsFloat(kRoFieldCkKeyCr, p.keyCr);
	p.keyCutoff = fRecord->AsFloat(kRoFieldCkKeyCutoff, p.keyCutoff);
	if (fRecord->ExistsID(kRoFieldCkEdgeBlendActive))
		p.edgeBlend = fRecord->AsBool(kRoFieldCkEdgeBlendActive, false) ? 1 : 0;
	p.lumaClipHigh = fRecord->AsInt32(kRoFieldCkLumaClipHi, p.lumaClipHigh);
	p.blackClip = fRecord->AsInt32(kRoFieldCkBlackClip, p.blackClip);
	p.sourceSampling = uint32_t(fRecord->AsInt32(kRoFieldCkSourceEncoding, int32_t(p.sourceSampling)));
	p.sourceEncodingWidth = fRecord->AsInt32(kRoFieldCkSourceEncodingWidth, p.sourceEncodingWidth);
}
