#pragma once
#include <atomic>

#include "ewControl.h"
#include "ewGridInterfaces.h"

// "eAudioMeter": a bar meter painted from one level, 0.0 full to 1.0
// empty (levels outside, NaN included, are clamped; NaN shows empty). The
// bar grows from the bottom, or from the left when "direction" says "h"
// (without one: along the longer side); its top tenth is red and the
// tenth below yellow. Levels may come from any thread: the last one is
// kept and at most one repaint waits. Answers "ewAudioMeter_XI".
class ewAudioMeter : public ewControl, public ewAudioMeter_XI {
public:
	ewAudioMeter(ePurse& purse, const zRecord& description);
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);
	QWidget* Qt_CreateWidget(QWidget* parent) override;

	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void Reset() override { SetLevel(1.0); }
	void SetLevel(double level) override;
	double Level() const { return fLevel.load(); }
	// The level a value shows: clamped to 0..1, NaN as empty.
	static double Clamp(double level);

protected:
	void Sync(zVarID) override {}
	void SyncAll() override;

private:
	std::atomic<double> fLevel{1.0};
	std::atomic<bool> fRepaintWaiting{false};
	std::atomic<int32_t> fRefs{0};
};
