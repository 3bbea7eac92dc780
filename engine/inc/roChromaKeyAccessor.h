#pragma once
#include <cstdint>

#include "roUndoableSetter.h"
#include "zString.h"

struct roChromaKeyParams;
class zRecord;

// Reads and writes one chroma-key configuration record (a child of the
// theater's "chroma_key_data") and exchanges it with the keyers' plain
// parameter block. Every setter goes through the undoable setter, which
// records undo once the owner gave it one (Setter().Init). No lock: the
// owner holds the theater's lock, the write lock to change anything.
class roChromaKeyAccessor {
public:
	explicit roChromaKeyAccessor(zRecord* configuration);  // not owned, never null

	roUndoableSetter& Setter() { return fSetter; }

	zString GetUniqueID() const;  // a copy; "" when missing
	void SetUniqueID(const char* id);
	bool IsConfigured() const;
	void SetConfigured(bool configured);
	bool IsUserColor() const;
	void SetUserColor(bool userColor);
	int32_t GetTimestamp() const;
	void SetTimestamp(int32_t timestamp);
	void SetKeyCb(float cb);
	void SetKeyCr(float cr);
	void SetSourceEncoding(int32_t sampling);
	void SetSourceEncodingWidth(int32_t width);

	// Stores the block: the counter without undo, then the keying fields.
	void SetSettings(const roChromaKeyParams& params);
	// Reads the stored fields into the block; a member whose field is
	// missing keeps its value.
	void GetSettings(roChromaKeyParams* params) const;

private:
	roUndoableSetter fSetter;
	zRecord* fRecord;  // not owned
};
