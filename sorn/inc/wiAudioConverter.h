#pragma once
#include <cstdint>
#include <memory>

class moMediaRecord;

// Changes captured audio to the format a client wants: sample rate
// ('msmr'), channels ('mcha') and sample size ('mbps'). Factory gives the
// platform converter; the base class itself is a nearest-sample rate
// changer for 16-bit PCM. Made by Factory, owned and deleted by the
// caller, configured by Init whenever the source format changes, used by
// one thread at a time.
class wiAudioConverter {
public:
	static wiAudioConverter* Factory();

	wiAudioConverter();
	virtual ~wiAudioConverter();
	wiAudioConverter(const wiAudioConverter&) = delete;
	wiAudioConverter& operator=(const wiAudioConverter&) = delete;

	// Copies both formats; 0 (the platform converter: -1 when it cannot
	// convert between them).
	virtual int32_t Init(const moMediaRecord& input, const moMediaRecord& output);
	// How much input beyond the exact amount a caller should offer.
	virtual int32_t PreferredExtraInputBytes() const;   // base: 0
	virtual double PreferredExtraInputFrames() const;   // base: 0.0
	virtual void Reset();                               // base: nothing
	// Fills exactly outputBytes of output from the input. inputBytes is the
	// input the output stands for; availableBytes (at least inputBytes)
	// what may be read, the preferred extra included. 0, -22 for a missing
	// or empty argument, -1 on failure.
	//
	// The base keeps the input's layout and changes only the rate: output
	// frame i is input frame trunc(i x input rate / output rate), never
	// past the last input frame given; it needs 16-bit samples (-1 and
	// nothing written otherwise) and leaves outFrames alone.
	virtual int32_t Convert(const void* input, void* output, int32_t inputBytes,
		int32_t availableBytes, int32_t outputBytes, int32_t* outFrames);

protected:
	const moMediaRecord& input_format() const { return *fInput; }
	const moMediaRecord& output_format() const { return *fOutput; }

private:
	std::unique_ptr<moMediaRecord> fInput;
	std::unique_ptr<moMediaRecord> fOutput;
};
