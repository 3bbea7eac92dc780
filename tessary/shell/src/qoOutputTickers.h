#pragma once
#include "bOutputManager.h"
#include "qoTickerSet.h"

// The session's ticker set as the output manager's source of pictures and
// sound. The set outlives the output job object that holds this.
class qoOutputTickers : public bOutputTickers {
public:
	explicit qoOutputTickers(qoTickerSet* tickers) : fTickers(tickers) {}

	roMediaBuffer* VideoTarget() override { return fTickers != nullptr ? fTickers->GetVideoTarget() : nullptr; }
	roMediaBuffer* AudioTarget() override { return fTickers != nullptr ? fTickers->GetAudioTarget() : nullptr; }
	void SetStartTime(uint32_t streamType, roMediaConsumer* consumer, int64_t mediaTime) override
	{
		if (fTickers != nullptr)
			fTickers->SetStartTime(streamType, consumer, mediaTime);
	}
	void GetClockTimes(mo_time_rec* outVideo, mo_time_rec* outAudio) override
	{
		if (fTickers != nullptr)
			fTickers->GetClockTimes(outVideo, outAudio);
	}

private:
	qoTickerSet* const fTickers;
};
