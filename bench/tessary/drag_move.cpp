// One move of a drag in the shot editor's preview, as the GUI thread pays
// for it: the editor model's write lock, the position panel's geometry on
// channel A of a shot with three layers of three channels, and the commit's
// change count. No picture is drawn here: this is the GUI side of a move,
// to be read beside the render figures of the program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../drox/bench_molds.h"
#include "bAssetManager.h"
#include "bShotAccessors.h"
#include "eKeyBoard.h"
#include "eRukVocabulary.h"
#include "qoEditorModel.h"
#include "qosePositionGlass.h"
#include "roObjectAccessor.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

void BM_DragMove(benchmark::State& state)
{
	boot_once();
	zObserverHandler handler("main");
	roMoldRegistry molds;
	molds.AddMold(new BenchMold);
	auto assets = std::make_unique<bAssetManager>(&molds, &handler);
	auto theater = std::make_unique<roTheater>(0, 1000000);
	auto model = std::make_unique<qoEditorModel>(assets.get(), nullptr, theater.get());
	bShotAccessor made;
	model->LockWrite();
	model->NewShot(&made, false);
	// The editor's own accessor: it writes, a lock at each call.
	bShotAccessor shot;
	shot.Attach(made.GetRecordID(), theater.get(), roEventAccessor::kLockPerCall, nullptr);
	bLayerAccessor layers[3];
	bChannelAccessor channels[3];
	for (int32_t kind = 1; kind <= 3; kind++) {
		shot.find_layer(&layers[kind - 1], kind, true);
		for (int32_t n = 1; n <= 3; n++)
			layers[kind - 1].find_channel(&channels[n - 1], n, true);
	}
	bLayerAccessor main;
	bChannelAccessor a;
	shot.find_layer(&main, 1, false);
	main.FindChannelA(&a, false);
	model->UnlockWrite();

	const zRect view(0, 0, 639, 359);
	qoseDragState drag;
	zRecord begin;
	begin.SetPoint(kRukTrackBegin, zPoint(100, 100));
	model->LockWrite();
	qosePositionGlass::DragLayerObject(view, model.get(), nullptr, &main, &a, &begin, &drag);
	model->UnlockWrite();
	int32_t x = 100;
	const bool shift = state.range(0) != 0;
	for (auto _ : state) {
		zRecord move;
		move.SetPoint(kRukTrackPoint, zPoint(x, 100 + (x & 7)));
		move.SetInt32(kRukModifiers, shift ? eKeyBoard::kShift : 0);
		model->LockWrite();
		qosePositionGlass::DragLayerObject(view, model.get(), nullptr, &main, &a, &move, &drag);
		int32_t count = 0;
		model->BumpChangeCount(shot.GetRecordID(), &count);
		model->UnlockWrite();
		benchmark::DoNotOptimize(count);
		x = x < 600 ? x + 1 : 100;
	}
	state.SetItemsProcessed(state.iterations());
	// A last move of 100 pixels from the start must show on channel A.
	zRecord last;
	last.SetPoint(kRukTrackPoint, zPoint(200, 100));
	roObjectAccessor object;
	model->LockWrite();
	qosePositionGlass::DragLayerObject(view, model.get(), nullptr, &main, &a, &last, &drag);
	const bool moved = a.GetObjectAccessor(&object) == 0 && std::fabs(object.GetPosition().x - 1.125f) < 1e-3f;
	model->UnlockWrite();
	if (!moved)
		state.SkipWithError("channel A did not move");
}

BENCHMARK(BM_DragMove)->Arg(0)->Arg(1)->ArgName("shift");

}  // namespace
