#include "roTheaterSnapshot.h"

#include <cstring>
#include <vector>

#include "moClock.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roTheater.h"
#include "zCritical.h"
#include "zErrors.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kEvaluateTimed = 0x140;
constexpr int32_t kEvaluateAtInPoint = 0x160;
constexpr int32_t kBuildFlags = roRenderProgram::kBuildReuseFrames | roRenderProgram::kBuildSnapshot;

void snapshot_format(zRecord& format, int32_t rowBytes)
{
	format.SetUInt32(kMoType, kMoTypeVideo);
	format.SetInt32(kMoWidth, roTheaterSnapshot::kWidth);
	format.SetInt32(kMoHeight, roTheaterSnapshot::kHeight);
	format.SetUInt32(kMoColourSpace, roTheaterSnapshot::kColourSpace);
	if (rowBytes > 0)
		format.SetInt32(kMoBytesPerRow, rowBytes);
}

}  // namespace

roTheaterSnapshot::roTheaterSnapshot(roBufferGroup* group, int32_t programValue, int32_t value, roSceneCache* scenes)
	: fLock(zCritical::Factory(1)), fGroup(group), fScenes(scenes), fProgramValue(programValue), fValue(value)
{
	group->AddRef();
}

roTheaterSnapshot::~roTheaterSnapshot()
{
	if (fOutput != nullptr)
		fOutput->Release();
	fGroup->Release();
	delete fLock;
}

int32_t roTheaterSnapshot::ensure_frame()
{
	if (fOutput != nullptr)
		return 0;
	moMediaRecord format;
	snapshot_format(format, 0);
	return fGroup->CreateOutputDevice(nullptr, &format, 0, &fOutput);
}

// The output learns the caller's layout before it is read: the picture is
// converted into rows of the caller's length, never copied in the
// buffer's own row length past the caller's memory. An output that takes
// no layout (a view of its own context reads only its own rows) is read
// when its picture is 120 rows of 180 pixels and nothing more, and those
// rows are then copied into the caller's; any other is a failure, the
// caller's memory untouched.
int32_t roTheaterSnapshot::read_back(int32_t bytes, void* destination)
{
	moMediaRecord format;
	const int32_t rowBytes = bytes / kHeight;
	snapshot_format(format, rowBytes);
	int32_t written = 0;
	if (fOutput->SetOutputFormat(&format) == 0)
		return fOutput->ReadOutput(destination, bytes, &written);
	constexpr int32_t kTightRow = kWidth * kBytesPerPixel;
	std::vector<uint8_t> rows(size_t(kTightRow) * kHeight);
	if (fOutput->DataSize() != int64_t(rows.size()))
		return zerr_failed;
	if (int32_t err = fOutput->ReadOutput(rows.data(), int32_t(rows.size()), &written); err != 0)
		return err;
	if (written != int32_t(rows.size()))
		return zerr_failed;
	auto* out = static_cast<uint8_t*>(destination);
	for (int32_t y = 0; y < kHeight; y++)
		std::memcpy(out + size_t(y) * size_t(rowBytes), rows.data() + size_t(y) * kTightRow, kTightRow);
	return 0;
}

int32_t roTheaterSnapshot::Render(roTheater* theater, roRendererCache* renderers, int32_t bytes,
	void* destination, int32_t sceneID, const mo_time_rec* time)
{
	if (theater == nullptr || destination == nullptr || bytes / kHeight < kWidth * kBytesPerPixel)
		return zerr_bad_argument;
	zCriticalLocker lock(fLock);
	if (ensure_frame() != 0 || fOutput == nullptr)
		return roerr_snapshot_no_frame;
	const bool timed = time != nullptr && time->media_time != 0;
	roRenderProgram program(fGroup, fOutput, theater, renderers, fProgramValue,
		timed ? kEvaluateTimed : kEvaluateAtInPoint);
	program.SetSceneCache(fScenes);
	program.SetRenderParams(time != nullptr ? *time : mo_time_rec{});
	int32_t err = program.Build(kBuildFlags, sceneID);
	if (err == 0)
		err = program.Execute();
	if (err == 0 || err == roerr_operation_failed) {
		if (int32_t readErr = read_back(bytes, destination); readErr != 0)
			return readErr;
	}
	return err;
}
