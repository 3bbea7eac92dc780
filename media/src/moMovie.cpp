/*
 * Supplies base bodies for movies and streams, many of which just answer zerr_not_implemented so
 * that a caller can tell an unsupported operation by its result. A few answer with success or a
 * fixed value instead, so a zero result does not prove that work was done. The parts with real
 * work are the archiving of track formats into a record, the buffer form of WriteSample, which
 * unpacks its buffer for the raw form, and the two output IDs kept by each stream.
 */
#include "moMovie.h"

#include "moErrors.h"
#include "moMediaRecord.h"
#include "moStreamBuffer.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"

int32_t moMovie::CreateStreams(const zRecord&) { return zerr_not_implemented; }
int32_t moMovie::GetWriteStreamForType(uint32_t, moStream**) { return zerr_not_implemented; }
int32_t moMovie::CreateWriteStream(moMediaRecord&, moStream**) { return zerr_not_implemented; }
int32_t moMovie::CreateReadStream(uint32_t, moStream**) { return zerr_not_implemented; }
int32_t moMovie::CreateDiskFile(const char*) { return zerr_not_implemented; }
// Reports success without reading the first record or filling the second, so a caller finds the
// second as it passed it in.
int32_t moMovie::ExecuteRPC(zRecord&, zRecord&) { return 0; }
int32_t moMovie::BeginWritingFromDestination(const zRecord&, const zRecord*, zRecord&)
{
	return zerr_not_implemented;
}
int32_t moMovie::UpdateOutput(const moOutputAccessor&, const zRecord*, zRecord&, mo_output_update)
{
	return zerr_not_implemented;
}
bool moMovie::IsOutputActive(int32_t) { return false; }
int32_t moMovie::BeginWriting(const zRecord*) { return zerr_not_implemented; }
int32_t moMovie::FinishWriting() { return zerr_not_implemented; }
int32_t moMovie::Describe(zRecord&) { return zerr_not_implemented; }
int32_t moMovie::QueryInterface(const char* name, void** out) { return Concrete_QueryInterface(name, out); }
int32_t moMovie::AddRef() { return Concrete_AddRef(); }
int32_t moMovie::Release() { return Concrete_Release(); }

// With no tracks this fails before it writes anything, so the record is left untouched. Otherwise
// a movie with two tracks gets its format name and ID plus two children, for tracks 0 and 1 in
// that order.
int32_t moMovie::ArchiveTracksToRecord(zRecord& record)
{
	const int32_t tracks = TrackCount();
	if (tracks <= 0)
		return moerr_no_tracks;
	record.SetCString(kVarXMLTag, "movie");
	const char* name = FormatName();
	record.SetCString("format_name", name != nullptr ? name : "");
	record.SetInt32("format_id", int32_t(FormatID()));
	for (int32_t i = 0; i < tracks; i++) {
		auto* track = new moMediaRecord;
		GetTrackFormat(i, track);
		// Set after GetTrackFormat, so the child ends up tagged as a track whatever the format
		// call stored.
		track->SetCString(kVarXMLTag, "track");
		record.AddChild(track);
	}
	return 0;
}

int32_t moStream::SetFormat(const moMediaRecord&) { return zerr_not_implemented; }
int32_t moStream::SeekToTime(int64_t) { return zerr_not_implemented; }
int32_t moStream::GetNextSampleTime(int64_t, int64_t*) { return zerr_not_implemented; }
int32_t moStream::ReadSample(void*, uint32_t, uint32_t*, int32_t) { return zerr_not_implemented; }
int32_t moStream::InitalizeWritingWithGroup(moStreamBufferGroup&) { return 0; }
int32_t moStream::WriteSample(void*, uint32_t, int64_t, uint32_t, int64_t, zRecord&)
{
	return zerr_not_implemented;
}

int32_t moStream::WriteSample(moStreamBuffer& buffer, int64_t time, zRecord& extra)
{
	const int32_t result = WriteSample(buffer.GetPointer(), uint32_t(buffer.GetDataSize()), time,
		uint32_t(buffer.GetNumberOfSamples()), buffer.GetDurationForData(), extra);
	// Runs whether or not the write succeeded, so a failed write gives the buffer back too. The
	// values passed above are read from the buffer before this.
	buffer.ReleaseWriting();
	return result;
}

// Reports a fixed count of one and true; either pointer may be null when the caller does not want
// that answer.
int32_t moStream::GetInFlightWriteBufferCount(int32_t* count, bool* flag)
{
	if (count != nullptr)
		*count = 1;
	if (flag != nullptr)
		*flag = true;
	return 0;
}

int32_t moStream::SetRawSamples(bool) { return zerr_not_implemented; }
int32_t moStream::CanOutputFormat(moMediaRecord&, bool) const { return zerr_not_implemented; }
int32_t moStream::GetLastStatistics(mo_perf_stats&) const { return zerr_not_implemented; }
int32_t moStream::GetOutputStatistics(mo_output_statistics&) { return zerr_not_implemented; }
int32_t moStream::QueryInterface(const char* name, void** out) { return Concrete_QueryInterface(name, out); }
int32_t moStream::AddRef() { return Concrete_AddRef(); }
int32_t moStream::Release() { return Concrete_Release(); }

int32_t moStream::GetOutputUniqueID(int32_t type) const
{
	if (type == kMoOutputDiskFile)
		return fDiskOutputID;
	if (type == kMoOutputNetworkStream)
		return fNetworkOutputID;
	// An unknown type reads as 0, which looks the same as a stored ID of 0.
	return 0;
}

// Types other than disk file and network stream are ignored without an error.
void moStream::SetOutputUniqueID(int32_t type, int32_t id)
{
	if (type == kMoOutputDiskFile)
		fDiskOutputID = id;
	else if (type == kMoOutputNetworkStream)
		fNetworkOutputID = id;
}
