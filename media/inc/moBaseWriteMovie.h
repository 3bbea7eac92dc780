#pragma once
#include <cstdint>
#include <vector>

#include "moMovie.h"
#include "zCriticalRW.h"
#include "zRecord.h"

// A writing movie that keeps its outputs (file, network stream ...) as
// the children of one record, guarded by a reader-writer lock against its
// streams: a stream brackets each write with BeginStreamWrite and
// EndStreamWrite (the read lock), while UpdateOutput and
// BeginWritingFromDestination change the outputs under the write lock, so
// outputs are added, removed and switched between writes, never during
// one. The format supplies StartOutput, StopOutput and the streams.
//
// The write lock must not be asked for by a thread holding the read lock.
// Streams are made during set-up (CreateStreams), before writing starts.
class moBaseWriteMovie : public moMovie {
public:
	moBaseWriteMovie() = default;

	// For each enabled track (its 'mena' true) a write stream; the first
	// failure is returned at once, keeping the streams made before it.
	int32_t CreateStreams(const zRecord& tracks) override;
	// The first stream whose creation format has the type, with a
	// reference for the caller: 0; moerr_no_write_stream.
	int32_t GetWriteStreamForType(uint32_t type, moStream** out) override;
	// StartOutput for each enabled output of the destination, stopping at
	// the first failure; then the outputs become a copy of the
	// destination, under the write lock, also after a failure. The last
	// result.
	int32_t BeginWritingFromDestination(const zRecord& destination, const zRecord* settings,
		zRecord& result) override;
	// Under the write lock: kMoOutputAdd starts the output and stores it
	// (replacing a stored one of its type); kMoOutputRemove stops the
	// stored output of that type and removes it, even when stopping
	// failed; kMoOutputEnable copies its enabled flag. moerr_no_output_of_type
	// when remove or enable find none; moerr_unknown_output_update for
	// any other kind. Before the lock is taken, kMoOutputAdd prepares the
	// output (PrepareOutput's failure is the result) and kMoOutputRemove
	// cancels its preparation, so that a connect in progress ends and no
	// writer waits for a server.
	int32_t UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
		mo_output_update kind) override;
	bool IsOutputActive(int32_t type) override;  // under the read lock

	// Whether the first output of the type is enabled; the caller holds
	// the lock.
	virtual bool IsWritingType(int32_t type);
	virtual void BeginStreamWrite();
	virtual void EndStreamWrite();
	// The slow part of starting an output (connecting to a server), done
	// by the format without the write lock; StartOutput then swaps the
	// prepared output in. May run while another thread cancels. The base: 0.
	virtual int32_t PrepareOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result);
	// Ends the preparation of the output (the same destination) in progress
	// on another thread; it answers its failure soon. The base: nothing.
	virtual void CancelPreparing(const moOutputAccessor& output);
	// The format starts or stops one output; 0 on success.
	virtual int32_t StartOutput(const moOutputAccessor& output, const zRecord* settings,
		zRecord& result) = 0;
	virtual int32_t StopOutput(const moOutputAccessor& requested, moOutputAccessor& stored,
		zRecord& result) = 0;

	// Under the read lock: the output at index copied into the record the
	// accessor is bound to. moerr_no_output_at_index; zerr_bad_argument
	// for an unbound accessor.
	int32_t get_output_at(int32_t index, moOutputAccessor& output);
	void WriteLock() { fLock.LockWrite(false); }
	void WriteUnlock() { fLock.UnlockWrite(); }

protected:
	~moBaseWriteMovie() override;  // releases the streams

private:
	zRecord fOutputs;                 // guarded by fLock
	zCriticalRW fLock;
	std::vector<moStream*> fStreams;  // one reference each; set up before writing
};
