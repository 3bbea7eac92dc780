#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "roAudioInterfaces.h"
#include "roRenderer.h"

// The program mixer's sample primitives: adding a source block into an
// output block with a gain, measuring peaks, and converting float blocks
// to 16 bits. Blocks are interleaved; stereo frames are (left, right)
// pairs; 16-bit samples are signed; float samples run nominally from -1.0
// to 1.0. "frames" counts stereo or mono frames; a count of 0 or less
// touches nothing but the peaks, which then read 0.
//
// Every 16-bit result saturates at -32768 ... 32767: a loud mix clips
// instead of wrapping round to the opposite sign. Products are truncated
// towards zero. roAudioMixerVector gives bit-identical results, so a
// program sounds and meters the same whichever class mixes it.
//
// Peaks are the largest positive contribution over the block, at least 0;
// a level is 20 log10 of a peak (minus infinity for silence). Every
// peak output may be null. The primitives allocate nothing and take no
// lock: they run on the audio ticker and the output device's thread.
//
// As a renderer the mixer adds every source of a program into the output
// frame (Render): each source at its event's volume 'ravl' (0.7 when
// absent) times the master multiplier, a muted event ('ravm') skipped (its
// meter reads silence), an input without event record mixed at gain 0.
// Inside a transition the leaving sources fade out and the entering ones
// fade in with the progress; a fade that restarts or runs backwards goes
// on from the gain it had reached. The mixer keeps the levels of the 20 sources seen most
// recently for the meters.
//
// The mixer answers "roXIVolume" (roAudioInterfaces.h) with a part that
// forwards to its volume operations and shares its reference count.
//
// Render runs on the program's audio ticker; the volume operations and
// GetSourceLevels on the GUI thread. They share only single atomic words,
// so a meter may see the left level of one render and the right level of
// the next.
class roAudioMixer : public roRenderer {
public:
	static constexpr int32_t kLevelSlots = 20;

	roAudioMixer();

	// dB <-> position 0 (bottom) ... 100 (top) on a fader or meter scale,
	// piecewise linear in dB through +12 dB at 100, -12 at 52, -40 at 16,
	// -60 at 4 and -200 at 0; clamped at both ends.
	static float FaderPositionForDB(float dB);
	static double DBForFaderPosition(double position);
	static float LinearToDB(float x);  // 20 log10 x
	static float DBToLinear(float dB);

	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
		int32_t outputCount, roRenderContext* context) override;
	bool IsProgramTarget() override;  // true
	uint32_t Type() override;         // 'Rami'
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	// The gain as dB; the master multiplier becomes its linear value.
	virtual void SetGainDB(double dB);
	virtual double GetGainDB();
	// x from 0 to 1: the gain reported becomes the dB of the fader law at
	// 100 x, and the master multiplier x itself.
	virtual void SetFaderPosition(double x);
	// roerr_audio_no_source for ID 0, roerr_audio_no_level for a source
	// without a level slot; else the last levels (dB) of the source.
	virtual int32_t GetSourceLevels(int32_t sourceID, float* outLeft, float* outRight);
	// A muted mixer renders nothing: its output keeps what it held.
	virtual void SetMute(bool mute);
	virtual bool GetMute();
	float GetMultiplier() const { return fMultiplier.load(std::memory_order_relaxed); }

	// 16 bits: PeakDB16, 32 bits: PeakDB32; other sizes leave the outputs as
	// they were.
	virtual void PeakDB(const void* block, int32_t frames, int32_t bitsPerSample,
		float* outLeft, float* outRight);
	// Levels in dB of a stereo block; 16-bit peaks count 32768 as 0 dB.
	virtual void PeakDB16(const int16_t* block, int32_t frames, float* outLeft, float* outRight);
	virtual void PeakDB32(const float* block, int32_t frames, float* outLeft, float* outRight);

	// Stereo into stereo: d += trunc(s x gain), both steps saturated.
	virtual void Mix16Into16(const int16_t* source, int16_t* destination, int32_t frames,
		float gain, int16_t* outLeftPeak, int16_t* outRightPeak);
	// Mono into both channels: d = trunc(d + s x gain), saturated.
	virtual void Mono16Into16(const int16_t* source, int16_t* destination, int32_t frames,
		float gain, int16_t* outPeak);
	// Mono float into both channels: d += gain x s.
	virtual void Mono32Into32(const float* source, float* destination, int32_t frames,
		float gain, float* outPeak);
	// 16-bit stereo into float stereo: d += s x (gain / 32767).
	virtual void Mix16Into32(const int16_t* source, float* destination, int32_t frames,
		float gain, float* outLeftPeak, float* outRightPeak);
	// 16-bit mono into both float channels: d += s x (gain / 32767).
	virtual void Mono16Into32(const int16_t* source, float* destination, int32_t frames,
		float gain, float* outPeak);
	// Float stereo into float stereo: d += gain x s.
	virtual void Mix32Into32(const float* source, float* destination, int32_t frames,
		float gain, float* outLeftPeak, float* outRightPeak);
	// Each sample becomes trunc(s x 32767), saturated; nothing happens when a
	// block is null or frames is 0.
	virtual void FloatToInt16(const float* source, int16_t* destination, int32_t frames);

protected:
	~roAudioMixer() override;

private:
	// The "roXIVolume" part: each operation calls the mixer's of the same
	// name; references are the mixer's own.
	class ro_volume_part : public roXIVolume {
	public:
		explicit ro_volume_part(roAudioMixer* mixer) : fMixer(mixer) {}
		int32_t QueryInterface(const char* name, void** out) override { return fMixer->QueryInterface(name, out); }
		int32_t AddRef() override { return fMixer->AddRef(); }
		int32_t Release() override { return fMixer->Release(); }
		void SetGainDB(double dB) override { fMixer->SetGainDB(dB); }
		void SetFaderPosition(double position) override { fMixer->SetFaderPosition(position); }
		double GetGainDB() override { return fMixer->GetGainDB(); }
		int32_t GetSourceLevels(int32_t sourceID, float* outLeft, float* outRight) override
		{
			return fMixer->GetSourceLevels(sourceID, outLeft, outRight);
		}
		void SetMute(bool mute) override { fMixer->SetMute(mute); }
		bool GetMute() override { return fMixer->GetMute(); }

	private:
		roAudioMixer* fMixer;
	};

	// Roles of the sources of a transition.
	enum : int32_t { kLeaving = 1, kEntering = 2, kStaying = 3 };

	struct ro_member {
		int32_t sourceID;
		int32_t role;
		float startLevel;  // the gain the member's fade starts from
		float lastGain;    // the gain of the last render
	};
	struct ro_group_state {
		int32_t key = 0;
		float lastProgress = 0.0f;
		int32_t seed = -1;  // of the transition the members belong to; -1 none
		std::vector<ro_member> members;
	};
	struct ro_level_slot {
		std::atomic<float> left{ 0.0f };
		std::atomic<float> right{ 0.0f };
		std::atomic<int32_t> sourceID{ 0 };  // 0: free
		std::atomic<int64_t> lastSeen{ 0 };
	};

	ro_group_state& group_state(int32_t key);
	void classify(ro_group_state& group, const roFrameRef* inputs, int32_t inputCount);
	void give_role(ro_group_state& group, int32_t sourceID, int32_t role);
	void mix_source(const roFrameRef& input, roMediaFrame* output, float factor);
	void mix_samples(roMediaFrame* input, void* source, void* destination, int32_t frames,
		int32_t outputBits, float gain, float* outLeft, float* outRight);
	ro_level_slot* find_slot(int32_t sourceID, bool make);

	ro_volume_part fVolume{ this };
	std::vector<ro_group_state> fGroups;  // render thread only
	ro_level_slot fSlots[kLevelSlots];
	std::atomic<double> fGainDB{ 0.0 };
	std::atomic<float> fMultiplier{ 0.0f };
	std::atomic<bool> fMute{ false };
};
