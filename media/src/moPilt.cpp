/*
 * Starts and stops the media library through the boot system, and passes thread-usage calls on to
 * a plug-in. Startup declares its need for quon, registers the variable names and the error range,
 * and creates the lock that shutdown destroys.
 */
#include "moPilt.h"

#include "moFiles.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "moUtils.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zStringID.h"

namespace {

// Constructing this global hands both boot functions to zBoot under the code 'pilt'.
zBoot gPiltBoot(moPilt::boot_Startup, moPilt::boot_Shutdown, 'pilt');

struct MediaKeyName {
	zVarID id;
	const char* name;
};

constexpr MediaKeyName kMediaKeys[] = {
	{kMoCompressed, "compressed"},
	{kMoType, "type"},
	{kMoTimescale, "timescale"},
	{kMoDuration, "duration"},
	{kMoTime, "time"},
	{kMoQuality, "quality"},
	{kMoWidth, "mo_width"},
	{kMoHeight, "mo_height"},
	{kMoBytesPerRow, "bpr"},
	{kMoColourSpace, "colourspace"},
	{kMoFPS, "fps"},
	{kMoDisplayRect, "display_rect"},
	{kMoSampleRate, "samplerate"},
	{kMoChannels, "channels"},
	{kMoBitsPerSample, "bps"},
	{kMoTargetBitRate, "target_bit_rate"},
	{kMoLimitBitRate, "limit_bit_rate"},
	{kMoProfile, "profile"},
	{kMoVideoTracks, "video_tracks"},
	{kMoAudioTracks, "audio_tracks"},
	{kMoStillImageTracks, "still_image_tracks"},
	{kMoMulticastVideoAddress, "multicast_video_address"},
	{kMoMulticastAudioAddress, "multicast_audio_address"},
	{kMoMulticastTTL, "multicast_ttl"},
	{kMoCodecName, "codecname"},
	{kMoSequence, "sequence"},
	{kMoLiveSequence, "live_sequence"},
	{kMoKeySequence, "key_sequence"},
	{kMoEnabled, "mo_enabled"},
};

// Hands the thread-usage call to the plug-in that offers the hook.
int32_t tell_thread_usage(int32_t (moXIThreadSafety::*call)())
{
	void* object = nullptr;
	// A negative result is returned as it is and no hook is called.
	if (int32_t err = moFiles::QueryInterface(kmoXIThreadSafety, &object); err < 0)
		return err;
	auto* hook = static_cast<moXIThreadSafety*>(object);
	(hook->*call)();
	// Gives back the interface obtained from QueryInterface. The hook's own result is dropped, so
	// 0 means only that a hook was found and called.
	hook->Release();
	return 0;
}

}  // namespace

void moPilt::boot_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	string_defines();
	// First and last are equal, so the range covers the single code -1000.
	zErrCodeManager::RegisterCodeRange(-1000, -1000, "pilt errors");
	moUtils::CreateQTMLLock();
}

void moPilt::boot_Shutdown()
{
	moUtils::DestroyQTMLLock();
}

// Empty, but it gives other modules a function to pass to zBoot::Depends, as startup does with
// zQuon::boot_Module.
void moPilt::boot_Module()
{
}

void moPilt::string_defines()
{
	zStringID* registry = zStringID::Default();
	for (const MediaKeyName& key : kMediaKeys)
		registry->Add(key.id, key.name);
	moOutputAccessor::RegisterVariableNames();
	moOutputAnnotations::RegisterVariableNames();
}

int32_t moPilt::BeginThreadUsage()
{
	return tell_thread_usage(&moXIThreadSafety::BeginThreadUsage);
}

int32_t moPilt::EndThreadUsage()
{
	return tell_thread_usage(&moXIThreadSafety::EndThreadUsage);
}
