#pragma once
#include <cstdint>

class zBuffer;

// Receives each block of zStream::FastRead; last is set on the final one.
// A nonzero result stops the reading and becomes its result.
using zFastReadProc = int32_t (*)(void* context, const void* bytes, int32_t count, bool last);

// An abstract byte stream: files, memory, a caller's buffer. Results are
// 0, zerr_end_of_stream when a read reached the end, zerr_disk_full when
// a write ran out of room, or another negative code. Sizes and positions
// are 64-bit. A stream belongs to one thread at a time.
class zStream {
public:
	// Ability bits, and the combinations in use.
	static constexpr uint8_t kAbilityRead = 1;
	static constexpr uint8_t kAbilityWrite = 2;
	static constexpr uint8_t kAbilitySeek = 4;
	static constexpr uint8_t kAbilityResize = 8;  // ExactCopy may truncate it
	static constexpr uint8_t kReadOnly = 5;
	static constexpr uint8_t kReadWrite = 7;
	static constexpr uint8_t kWriteNew = 2;
	static constexpr uint8_t kEverything = 15;

	// Seek modes.
	static constexpr int32_t kFromStart = 0;
	static constexpr int32_t kFromEnd = 1;
	static constexpr int32_t kFromCurrent = 2;

	explicit zStream(uint8_t ability) : fAbility(ability) {}
	zStream(const zStream&) = delete;
	virtual ~zStream();

	uint8_t Ability() const { return fAbility; }

	virtual const char* Name() const;
	virtual int32_t OptimalBufferSize() const;
	virtual int32_t Open();
	virtual int32_t Close();
	virtual int32_t Truncate();  // cuts the stream at its position
	// A new array holding the whole stream, freed with FreeReadAll.
	virtual int32_t ReadAll(uint8_t** array, int64_t* size) = 0;
	virtual void FreeReadAll(uint8_t* array);
	virtual int32_t ReadAll(zBuffer* buffer) = 0;
	// received and written may be null. A count of -1 writes up to the NUL.
	virtual int32_t Read(void* destination, int32_t count, int32_t* received) = 0;
	virtual int32_t FastRead(void* context, zFastReadProc callback);
	virtual int32_t Write(const void* data, int32_t count, int32_t* written) = 0;
	virtual int32_t Seek(int64_t offset, int32_t mode);
	virtual int64_t Position() const;
	virtual int32_t StreamSize(int64_t* size);
	virtual int32_t Flush();

	// Copies the source from its position to its end into the destination
	// at its position, chunk bytes at a time.
	static int32_t BulkWriteAll(zStream* destination, zStream* source, int32_t chunk);
	// Makes the destination a copy of the whole source; the destination
	// needs kAbilityResize. The source keeps its position.
	static int32_t ExactCopy(zStream* destination, zStream* source, int32_t chunk);
	// 1 at the first difference from the current positions on, 0 when both
	// streams end together.
	int32_t FindDifference(zStream& other);
	// Rewinds both and copies the other in; this stream is not truncated.
	zStream& operator=(zStream& other);

protected:
	// Seek inside [0, end]; a target outside it gives -1 and keeps the
	// position.
	static int32_t seek_within(int64_t end, int64_t offset, int32_t mode, int64_t* position);
	// Turns a write count of -1 into the text's length; zerr_bad_argument
	// for a count below -1 or missing data.
	static int32_t resolve_write_count(const void* data, int32_t* count);

	uint8_t fAbility;
};
