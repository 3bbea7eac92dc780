/*
 * Holds the streams and the output list of a movie being written, and leaves the format's own work
 * to CreateWriteStream, PrepareOutput, StartOutput and StopOutput. Writers hold fLock for reading
 * between BeginStreamWrite and EndStreamWrite, so a change to fOutputs under the write lock falls
 * between their samples. The lock covers the outputs, not the stream list.
 */
#include "moBaseWriteMovie.h"

#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "zErrors.h"

moBaseWriteMovie::~moBaseWriteMovie()
{
	// CreateStreams stored these pointers without an AddRef of its own, so this gives back the
	// reference that came with each one.
	for (moStream* stream : fStreams)
		stream->Release();
	fStreams.clear();
}

int32_t moBaseWriteMovie::CreateStreams(const zRecord& tracks)
{
	for (int32_t i = 0; i < tracks.ChildCount(); i++) {
		moMediaRecord track(*tracks.Child(uint32_t(i)));
		// A track without the enabled key counts as disabled.
		if (!track.AsBool(kMoEnabled, false))
			continue;
		moStream* stream = nullptr;
		// On failure the streams made so far stay in fStreams until the destructor releases them.
		if (int32_t err = CreateWriteStream(track, &stream); err < 0)
			return err;
		// Success without a stream is accepted: the track just adds nothing.
		if (stream != nullptr)
			fStreams.push_back(stream);
	}
	return 0;
}

int32_t moBaseWriteMovie::GetWriteStreamForType(uint32_t type, moStream** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	for (moStream* stream : fStreams) {
		moMediaRecord* format = stream->CreationFormat();
		if (format != nullptr && uint32_t(format->AsInt32(kMoType, 0)) == type) {
			// This reference is the caller's to release, apart from the one the list holds.
			stream->AddRef();
			*out = stream;
			return 0;
		}
	}
	return moerr_no_write_stream;
}

int32_t moBaseWriteMovie::BeginWritingFromDestination(const zRecord& destination,
	const zRecord* settings, zRecord& result)
{
	// Stays 0 when no output is enabled; otherwise it ends as the result of the last output
	// started.
	int32_t last = 0;
	for (int32_t i = 0; i < destination.ChildCount(); i++) {
		const moOutputAccessor output(*destination.Child(uint32_t(i)));
		if (!output.OutputEnabled())
			continue;
		last = StartOutput(output, settings, result);
		if (last < 0)
			break;
	}
	// Streams may already be writing and read the outputs under the read lock.
	zAutoCriticalWrite lock(&fLock);
	fOutputs.Copy(destination, true, true);
	return last;
}

int32_t moBaseWriteMovie::UpdateOutput(const moOutputAccessor& output, const zRecord* settings,
	zRecord& result, mo_output_update kind)
{
	if (kind != kMoOutputAdd && kind != kMoOutputRemove && kind != kMoOutputEnable)
		return moerr_unknown_output_update;
	// Writers hold the read lock for every sample: connecting under the
	// write lock would stop them for as long as a server takes to answer.
	if (kind == kMoOutputAdd) {
		if (int32_t err = PrepareOutput(output, settings, result); err < 0)
			return err;
	} else if (kind == kMoOutputRemove) {
		// Runs before the write lock is requested and before it is known whether the output is
		// listed.
		CancelPreparing(output);
	}
	zAutoCriticalWrite lock(&fLock);
	moOutputAccessor stored;
	const int32_t type = output.OutputType();
	if (kind == kMoOutputAdd) {
		// This runs under the write lock, so slow work belongs in PrepareOutput.
		if (int32_t err = StartOutput(output, settings, result); err < 0)
			return err;
		const int32_t err = moOutputAccessor::FindOutputForType(fOutputs, stored, type, true);
		if (err == 0)
			stored = output;
		return err;
	}
	if (int32_t err = moOutputAccessor::FindOutputForType(fOutputs, stored, type, false); err < 0)
		return err;
	if (kind == kMoOutputEnable) {
		// Changes the flag alone; neither StartOutput nor StopOutput is called.
		stored.SetOutputEnabled(output.OutputEnabled());
		return 0;
	}
	const int32_t stopped = StopOutput(output, stored, result);
	// The record goes even when StopOutput failed, and stored must not be used after this.
	delete fOutputs.RemoveChildPtr(stored.Record());
	return stopped;
}

int32_t moBaseWriteMovie::PrepareOutput(const moOutputAccessor&, const zRecord*, zRecord&)
{
	return 0;
}

void moBaseWriteMovie::CancelPreparing(const moOutputAccessor&)
{
}

bool moBaseWriteMovie::IsOutputActive(int32_t type)
{
	zAutoCriticalRead lock(&fLock);
	return IsWritingType(type);
}

// Takes no lock itself: the caller must hold fLock, as IsOutputActive does.
bool moBaseWriteMovie::IsWritingType(int32_t type)
{
	moOutputAccessor output;
	if (moOutputAccessor::FindOutputForType(fOutputs, output, type, false) < 0)
		return false;
	return output.OutputEnabled();
}

void moBaseWriteMovie::BeginStreamWrite()
{
	// Needs a matching EndStreamWrite, or the next UpdateOutput waits for the write lock without
	// end.
	fLock.LockRead(false);
}

void moBaseWriteMovie::EndStreamWrite()
{
	fLock.UnlockRead();
}

int32_t moBaseWriteMovie::get_output_at(int32_t index, moOutputAccessor& output)
{
	if (output.Record() == nullptr)
		return zerr_bad_argument;
	zAutoCriticalRead lock(&fLock);
	if (index < 0 || index >= fOutputs.ChildCount())
		return moerr_no_output_at_index;
	output = *fOutputs.Child(uint32_t(index));
	return 0;
}
