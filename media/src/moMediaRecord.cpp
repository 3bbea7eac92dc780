/*
 * A record whose common media fields are member variables registered under their keys, so the same
 * value can be reached by key or through the member. The other constructors delegate to the
 * default one, which registers the members before values are set or copied in.
 */
#include "moMediaRecord.h"

#include "moColourSpace.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "zErrors.h"

moMediaRecord::moMediaRecord()
	: fWidth(kMoWidth), fHeight(kMoHeight), fType(kMoType), fColourSpace(kMoColourSpace),
	  fBytesPerRow(kMoBytesPerRow), fBitsPerSample(kMoBitsPerSample), fChannels(kMoChannels),
	  fSampleRate(kMoSampleRate)
{
	register_members();
}

moMediaRecord::moMediaRecord(uint32_t type) : moMediaRecord()
{
	SetInt32(kMoType, int32_t(type));
}

moMediaRecord::moMediaRecord(const moMediaRecord& other) : moMediaRecord()
{
	Copy(other, true, true);
}

moMediaRecord::moMediaRecord(const zRecord& other) : moMediaRecord()
{
	Copy(other, true, true);
}

moMediaRecord::~moMediaRecord()
{
	// The members go before the record base, which must not see their text.
	MakeEmpty();
}

void moMediaRecord::register_members()
{
	zVariable* members[] = {&fWidth, &fHeight, &fType, &fColourSpace, &fBytesPerRow,
		&fBitsPerSample, &fChannels, &fSampleRate};
	RegisterVariables(kLayout, members, int32_t(sizeof(members) / sizeof(members[0])));
	// A member the list had no room for is no variable of the record.
	fMembersListed = true;
	for (zVariable* member : members)
		fMembersListed = fMembersListed && Find(member->VarID()) == member;
}

int32_t moMediaRecord::SetBytesPerRowBasedOnFormat()
{
	// Width 650 in '2vuy' gives 1300 bytes, rounded up to 1344. An unknown or unset colour space
	// stores 0 and still succeeds.
	const int32_t bytes = moColourSpace::BytesPerRow(fWidth.AsInt32(0),
		uint32_t(fColourSpace.AsInt32(0)), false);
	if (bytes < 0)
		return bytes;
	fBytesPerRow.SetInt32(kMoBytesPerRow, bytes);
	return 0;
}

int32_t moMediaRecord::FindFirstByType(const zRecord& parent, uint32_t type, zRecord** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	for (int32_t i = 0; i < parent.ChildCount(); i++) {
		zRecord* child = parent.Child(uint32_t(i));
		// A child without a type reads as 0, so searching for type 0 finds it. The result points
		// into parent and is not a copy.
		if (uint32_t(child->AsInt32(kMoType, 0)) == type) {
			*out = child;
			return 0;
		}
	}
	return moerr_no_child_of_type;
}

int32_t moMediaRecord::FindFirstByType(const zRecord& parent, uint32_t type, moMediaRecord& out)
{
	zRecord* found = nullptr;
	if (int32_t err = FindFirstByType(parent, type, &found); err < 0)
		return err;
	// out may itself be the child that was found, and then there is nothing to copy.
	if (found != &out)
		out.Copy(*found, true, true);
	return 0;
}
