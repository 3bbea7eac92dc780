#pragma once
#include <cstdint>

#include "moMediaKeys.h"
#include "zRecord.h"

// Describes one media stream (a video or audio format): a record whose
// eight most-used keys (kMoWidth, kMoHeight, kMoType, kMoColourSpace,
// kMoBytesPerRow, kMoBitsPerSample, kMoChannels, kMoSampleRate) live in
// member variables, so reading or writing them costs no search. Copies
// between two media records go value by value. A plain record: one
// thread at a time, or under the lock of whatever holds it.
class moMediaRecord : public zRecord {
public:
	static constexpr uint32_t kLayout = 'moRc';

	moMediaRecord();
	explicit moMediaRecord(uint32_t type);  // the type as a 32-bit integer
	// Variables, children and record ID of the other record; from any
	// record, its values of the eight keys land in the members.
	moMediaRecord(const moMediaRecord& other);
	explicit moMediaRecord(const zRecord& other);
	~moMediaRecord() override;
	moMediaRecord& operator=(const moMediaRecord&) = delete;

	// Bytes per row := moColourSpace::BytesPerRow(width, colour space,
	// false), written into the member without notification. 0; or
	// moerr_bad_size with the member unchanged when the width is refused.
	int32_t SetBytesPerRowBasedOnFormat();

	// The record as a media record when it is one, else null: a caller
	// that reads the eight keys often reads the members, with no search.
	static const moMediaRecord* As(const zRecord& record)
	{
		if (record.RegisteredType() != kLayout)
			return nullptr;
		const auto* media = static_cast<const moMediaRecord*>(&record);
		return media->fMembersListed ? media : nullptr;
	}
	// The member that holds one of the eight keys; null for any other key.
	// The members are registered first, so each is the first variable of
	// its key that a search would find.
	const zVariable* Member(uint32_t key) const
	{
		switch (key) {
		case kMoWidth: return &fWidth;
		case kMoHeight: return &fHeight;
		case kMoType: return &fType;
		case kMoColourSpace: return &fColourSpace;
		case kMoBytesPerRow: return &fBytesPerRow;
		case kMoBitsPerSample: return &fBitsPerSample;
		case kMoChannels: return &fChannels;
		case kMoSampleRate: return &fSampleRate;
		default: return nullptr;
		}
	}

	// The first child of parent, in child order, whose kMoType (as a
	// 32-bit integer, 0 when missing) equals type: *out = that child (not
	// copied), 0. None: *out = null, moerr_no_child_of_type.
	// zerr_bad_argument for a null out.
	static int32_t FindFirstByType(const zRecord& parent, uint32_t type, zRecord** out);
	// The same search, the found child copied into out (variables,
	// children, record ID; nothing when out is that child). None:
	// moerr_no_child_of_type with out untouched.
	static int32_t FindFirstByType(const zRecord& parent, uint32_t type, moMediaRecord& out);

private:
	void register_members();

	zVariable fWidth;
	zVariable fHeight;
	zVariable fType;
	zVariable fColourSpace;
	zVariable fBytesPerRow;
	zVariable fBitsPerSample;
	zVariable fChannels;
	zVariable fSampleRate;
	bool fMembersListed = false;  // every member is the record's variable of its key
};
