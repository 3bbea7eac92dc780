#pragma once
#include <atomic>
#include <cstdint>

#include "roRenderer.h"
#include "zRecord.h"

// A source renderer that counts what the engine does to it. The counters
// outlive the renderer, so a test can see its last Release.
struct roRendererLog {
	std::atomic<int32_t> wakes{0};
	std::atomic<int32_t> sleeps{0};
	std::atomic<int32_t> stops{0};
	std::atomic<bool> deleted{false};
	std::atomic<bool> deletedAfterGate{false};  // the gate was open when it went
	std::atomic<bool>* gate = nullptr;
};

class roFakeRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'Rfak';

	// Without a log the renderer keeps its own.
	explicit roFakeRenderer(roRendererLog* log, int32_t groupError = 0)
		: fLog(log != nullptr ? log : &fOwnLog), fGroupError(groupError) {}

	uint32_t Type() override { return kType; }
	void Wake() override { fLog->wakes++; }
	void Sleep() override { fLog->sleeps++; }
	void Stop() override { fLog->stops++; }
	int32_t SetBufferGroup(roBufferGroup*) override { return fGroupError; }
	int32_t Describe(zRecord* record, int32_t) override
	{
		record->SetCString("name", "fake source");
		record->SetInt32("id", GetID());
		return 0;
	}

protected:
	~roFakeRenderer() override
	{
		if (fLog->gate != nullptr)
			fLog->deletedAfterGate = fLog->gate->load();
		fLog->deleted = true;
	}

private:
	roRendererLog fOwnLog;
	roRendererLog* fLog;
	int32_t fGroupError;
};
