/*
 * Holds the parts of a chroma-key renderer that do not depend on how pixels are keyed: settings
 * lookup, per-configuration tables, reuse of unchanged frames, and delivery of a source frame to
 * an observer. Settings come from the record named by the input's configuration ID, and
 * BuildIfChanged turns them into that configuration's tables. A frame request waits in a single
 * slot guarded by fPendingLock: RequestFrame fills it, TakePending looks at it, FillHolder copies
 * the picture, and PostPending empties the slot and notifies.
 */
#include "roChromaKeyRenderer.h"

#include <algorithm>

#include "roChromaKeyAccessor.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roPixelConverter.h"
#include "zErrors.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTable.h"

roChromaKeyRenderer::roChromaKeyRenderer()
	: fKeyer(roChromaKeyer_Create()), fConverter(roPixelConverter::Create())
{
}

// A request that was never answered still owns a holder reference and a record copy.
roChromaKeyRenderer::~roChromaKeyRenderer()
{
	if (fPendingHolder != nullptr)
		fPendingHolder->Release();
	delete fPendingRequest;
}

int32_t roChromaKeyRenderer::QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIChromaKey))
		return GetInterface(&fKeyPart, out);
	return roRenderer::QueryInterface(name, out);
}

std::unique_ptr<roChromaKeySourceState> roChromaKeyRenderer::NewSourceState()
{
	return std::make_unique<roChromaKeySourceState>();
}

int32_t roChromaKeyRenderer::RequestFrame(roChromaKeyFrameHolder* holder, long observerID,
	const zRecord* request)
{
	// Without an observer the request could never be answered, and it
	// would refuse every later one.
	if (holder == nullptr || request == nullptr || observerID == 0)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> hold(fPendingLock);
	// One request at a time: the slot stays occupied until PostPending clears it, which also keeps
	// the holder alive for the Pending handed out by TakePending.
	if (fPendingHolder != nullptr || fPendingObserver != 0 || fPendingRequest != nullptr)
		return zerr_failed;
	holder->AddRef();
	fPendingHolder = holder;
	fPendingObserver = observerID;
	fPendingRequest = new zRecord(*request);
	return 0;
}

int32_t roChromaKeyRenderer::GetConfigID(const roFrameRef& input)
{
	if (input.eventRecord == nullptr)
		return 0;
	return input.eventRecord->AsInt32(kRoFieldChromaConfigID, 0);
}

// On false, *params is untouched. The automatic-colour flag is not among the stored settings, so
// it is derived here as the opposite of the user-colour flag.
bool roChromaKeyRenderer::LoadSettings(const roRenderContext* context, int32_t configurationID,
	roChromaKeyParams* params)
{
	if (configurationID == 0 || context == nullptr || context->theater == nullptr)
		return false;
	zRecord* record = context->theater->GetRecord(configurationID);
	if (record == nullptr)
		return false;
	roChromaKeyAccessor accessor(record);
	accessor.GetSettings(params);
	params->automaticKeyColor = accessor.IsUserColor() ? 0 : 1;
	return true;
}

roChromaKeySourceState* roChromaKeyRenderer::GetSourceState(int32_t configurationID)
{
	// The list holds pointers to the states, so a returned state keeps its address when later
	// configurations are added.
	for (const auto& state : fStates) {
		if (state->tables.configurationID == configurationID)
			return state.get();
	}
	std::unique_ptr<roChromaKeySourceState> state = NewSourceState();
	if (state == nullptr)
		return nullptr;
	state->tables.configurationID = configurationID;
	state->tables.builtTime = 0;
	fStates.push_back(std::move(state));
	return fStates.back().get();
}

// Only looks: the slot stays filled and no reference is added. FillHolder and PostPending do
// nothing unless forThisConfiguration is set, so a request for another configuration keeps
// waiting.
roChromaKeyRenderer::Pending roChromaKeyRenderer::TakePending(int32_t configurationID)
{
	std::lock_guard<std::mutex> hold(fPendingLock);
	Pending pending;
	pending.holder = fPendingHolder;
	pending.observerID = fPendingObserver;
	pending.forThisConfiguration = fPendingHolder != nullptr && fPendingObserver != 0
		&& fPendingRequest != nullptr && fPendingHolder->configurationID == configurationID;
	return pending;
}

bool roChromaKeyRenderer::SourceUnchanged(const roChromaKeySourceState& state,
	const roMediaFrame* input, const roMediaFrame* output) const
{
	if (input == nullptr || output == nullptr || output->GetOwnerKey() != GetID())
		return false;
	// Times 0 and -1 never count as unchanged. Otherwise the same input frame must still carry the
	// remembered time, and the output, which this renderer must own, must carry it too.
	const int64_t stamp = input->GetTime();
	return input == state.lastInput && stamp != 0 && stamp != -1 && stamp == state.inputStamp
		&& output->GetTime() == stamp;
}

void roChromaKeyRenderer::RememberFrames(roChromaKeySourceState* state, const roMediaFrame* input,
	const roMediaFrame* output)
{
	state->lastInput = input;
	state->lastOutput = output;
	state->inputStamp = input != nullptr ? input->GetTime() : 0;
	state->outputStamp = output != nullptr ? output->GetTime() : 0;
}

// Call before PostPending, which gives up the holder's reference.
void roChromaKeyRenderer::FillHolder(const Pending& pending, const void* pixels, int32_t width,
	int32_t height, int32_t bytesPerRow, uint32_t encoding)
{
	if (!pending.forThisConfiguration)
		return;
	roChromaKeyFrameHolder* holder = pending.holder;
	holder->width = width;
	holder->height = height;
	holder->bytesPerRow = bytesPerRow;
	holder->encoding = encoding;
	// The product is taken in 64 bits so that it cannot wrap before the range test. When the test
	// fails, the holder has the new dimensions but its pixel data is not replaced.
	const int64_t size = int64_t(bytesPerRow) * height;
	if (size > 0 && size <= int64_t(UINT32_MAX) && pixels != nullptr)
		holder->pixels.SetAndCopyData(pixels, uint32_t(size), 0);
}

void roChromaKeyRenderer::PostPending(const Pending& pending)
{
	if (!pending.forThisConfiguration)
		return;
	zRecord* request = nullptr;
	long observer = 0;
	{
		// The slot is emptied under the lock but the notification goes out after it, so an
		// observer that asks for the next frame at once finds the slot free and the mutex
		// unlocked.
		std::lock_guard<std::mutex> hold(fPendingLock);
		fPendingHolder = nullptr;
		request = fPendingRequest;
		fPendingRequest = nullptr;
		observer = fPendingObserver;
		fPendingObserver = 0;
	}
	pending.holder->Release();
	zObserverHandler::PostNotification(int32_t(observer), request);
}

bool roChromaKeyRenderer::BuildIfChanged(roChromaKeySourceState* state, roChromaKeyParams* params,
	bool quick, long width, long height, const void* pixels, long bytesPerRow)
{
	roChromaKeyTables& tables = state->tables;
	// A quick call skips this resampling and rebuild, and leaves builtTime alone so that the next
	// full call still sees the change.
	if (tables.builtTime < params->modificationCounter && !quick) {
		roChromaKey_AutoSample(params, width, height, static_cast<const uint32_t*>(pixels),
			bytesPerRow, params->sourceSampling);
		roChromaKey_BuildTables(*params, &tables);
		tables.builtTime = params->modificationCounter;
		return true;
	}
	// Reached when the counter has not risen or the call is quick: existing tables are kept, and
	// missing ones are built from the parameters as they stand, without sampling the picture.
	if (tables.built)
		return false;
	roChromaKey_BuildTables(*params, &tables);
	return true;
}

void roChromaKey_2vuyToARGB(const void* source, int32_t width, int32_t height, int32_t sourceRow,
	void* destination, int32_t destinationRow)
{
	auto clamp = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
	for (int32_t row = 0; row < height; row++) {
		const auto* in = static_cast<const uint8_t*>(source) + int64_t(row) * sourceRow;
		auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(destination) + int64_t(row) * destinationRow);
		const int32_t paired = width & ~1;
		for (int32_t x = 0; x < paired; x++) {
			const uint8_t* pair = in + (x / 2) * 4;
			// Bytes run Cb, Y0, Cr, Y1, and the weights are scaled by 256 with 128 added for
			// rounding. For Y 235 at neutral chroma, 298 * 219 + 128 = 65390, which shifts down to
			// 255.
			const int32_t y = 298 * (int32_t(pair[(x & 1) != 0 ? 3 : 1]) - 16);
			const int32_t cb = pair[0] - 128;
			const int32_t cr = pair[2] - 128;
			const uint32_t r = clamp((y + 409 * cr + 128) >> 8);
			const uint32_t g = clamp((y - 100 * cb - 208 * cr + 128) >> 8);
			const uint32_t b = clamp((y + 516 * cb + 128) >> 8);
			out[x] = 0xFF000000u | r << 16 | g << 8 | b;
		}
		// An odd last column has no complete pair, so it repeats its left neighbour; a picture one
		// pixel wide becomes opaque black.
		if (paired != width)
			out[paired] = paired > 0 ? out[paired - 1] : 0xFF000000u;
	}
}
