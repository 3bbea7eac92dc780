#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "roClock.h"
#include "xCUnknown.h"

class zCritical;

constexpr const char* kroXICoreImageManager = "roXICoreImageManager";

struct roFilterImage;
class roFilterDrawer;

// What the parameter panels read of one filter input.
struct roFilterAttribute {
	enum Kind { kScalar, kDistance, kAngle, kTime, kPosition, kImage, kOther };
	const char* key;          // "inputRadius" ...
	const char* displayName;  // null: the key is shown
	Kind kind;
	float sliderMin;
	float sliderMax;
	float defaultValue;
};

// One filter of the filter library: its published name, input keys,
// attributes and defaults. Values are set by input key; -1 for a key it
// does not have (or of another kind).
class roImageFilter {
public:
	virtual ~roImageFilter() = default;
	virtual const char* Name() const = 0;
	virtual const char* DisplayName() const = 0;
	virtual const std::vector<roFilterAttribute>& Attributes() const = 0;
	virtual void SetDefaults() = 0;
	virtual int32_t SetFloat(const char* key, float value) = 0;
	virtual int32_t GetFloat(const char* key, float* outValue) const = 0;
	virtual int32_t SetVector(const char* key, float x, float y) = 0;
	// The image is borrowed; null takes the input's image away.
	virtual int32_t SetImage(const char* key, const roFilterImage* image) = 0;
	// The image of an image input; null when none or no such input.
	virtual const roFilterImage* GetImage(const char* key) const = 0;
};

// Makes filters by name; null for a name it does not know.
class roImageFilterCatalogue {
public:
	virtual ~roImageFilterCatalogue() = default;
	virtual std::unique_ptr<roImageFilter> Make(const char* name) = 0;
};

// One input picture of a filter state: a texture of the share group and
// the content stamp it was taken at.
struct roFilterImage {
	uint32_t texture = 0;
	int32_t width = 0;
	int32_t height = 0;
	int64_t stamp = -1;  // -1: remade at the next render
};

// The filter work of one context entry: the images made from the input
// textures, the transition filter or the filter chain, the drawer (the
// programs and intermediate pictures) and the context they were made for.
// Touched only by the entry's borrower.
struct roCoreImageState {
	roCoreImageState();
	~roCoreImageState();  // the drawer frees its GL objects (see roFilterDrawer)

	roFilterImage imageA;
	roFilterImage imageB;
	roFilterImage shading;        // the shading picture, made on first need
	const void* context = nullptr;  // the GL context the state's objects belong to
	float width = 0.0f;           // of the output being drawn
	float height = 0.0f;
	int32_t changeCount = 0;      // images, context, filters or parameters changed
	bool hasTransitionName = false;
	std::string transitionName;
	std::unique_ptr<roImageFilter> transition;  // null for filter chains or an unknown name
	std::vector<std::unique_ptr<roImageFilter>> chain;
	std::unique_ptr<roFilterDrawer> drawer;  // made for context on the first draw there
	roFilterImage linked[2];      // a chain's intermediate outputs, pictures of the drawer
	// During a render: the current frame of a source named by an 'imag'
	// value (null when it has none); unset otherwise.
	std::function<const roFilterImage*(int32_t sourceID)> sourceImage;

	// A state for the transition of that name (null or "": a filter chain).
	static std::unique_ptr<roCoreImageState> Create(roImageFilterCatalogue* catalogue, const char* name);
	// Drops the transition filter and the images and makes the filter of
	// that name with its defaults; the page curl starts at angle -pi/5 and
	// radius 70.
	void SetTransitionFilter(roImageFilterCatalogue* catalogue, const char* name);
	bool HasTransitionName(const char* name) const;  // a name stored and equal
	void ResetStamps() { imageA.stamp = imageB.stamp = -1; }
};

// One of the manager's four work slots.
struct roCoreImageContextEntry {
	int32_t key = 0;                     // the renderer id of the last borrower; 0 never used
	std::unique_ptr<roCoreImageState> state;  // made on first loan
	int64_t lastUse = 0;                 // microseconds of the manager's clock
	int32_t filterStamp = 0;             // 'time' of the filter event last applied; -1 after reassignment
	float projection[16] = {};
	int32_t cachedWidth = 0;             // the output size the projection belongs to
	int32_t cachedHeight = 0;
	bool inUse = false;
	const void* context = nullptr;       // the GL context of the last loan
	const void* lastEvent = nullptr;     // the event whose filter list was last applied
};

// The output view's lender of filter work slots.
class roXICoreImageManager : public xIUnknown {
public:
	// Lends an entry to the renderer of that id (key) for drawing with the
	// transition of that name ("" for a filter chain) on that context: 0
	// with *outEntry set, -1 when none can be lent.
	virtual int32_t GetContext(int32_t key, const char* transitionName, const void* context,
		roCoreImageContextEntry** outEntry) = 0;
	// Ends the loan; -22 for no entry.
	virtual int32_t ReleaseContext(roCoreImageContextEntry* entry) = 0;
};

// Four entries lent by renderer id and context. A renderer coming back on
// the same context finds its own entry with its images and filters; one
// new on a context takes an entry never lent, else one of another renderer
// on that context
// (images reset, filters kept), else the least recently used entry of
// another context. Entries are never freed before the manager. Safe from
// any thread; an entry's state belongs to its borrower during a loan.
class roCoreImageManager : public xCObject<roXICoreImageManager> {
public:
	static constexpr int32_t kEntries = 4;

	// The catalogue (not owned, may be null: no filters) makes the
	// transition filters.
	explicit roCoreImageManager(roImageFilterCatalogue* catalogue, roMicroClock clock = nullptr);

	int32_t GetContext(int32_t key, const char* transitionName, const void* context,
		roCoreImageContextEntry** outEntry) override;
	int32_t ReleaseContext(roCoreImageContextEntry* entry) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	const roCoreImageContextEntry& Entry(int32_t index) const { return fEntries[index]; }

protected:
	~roCoreImageManager() override;

private:
	roCoreImageContextEntry* choose_locked(int32_t key, const void* context, bool* outExact);
	void reassign_locked(roCoreImageContextEntry* entry, int32_t key, const char* name);

	roImageFilterCatalogue* fCatalogue;
	roMicroClock fClock;
	zCritical* fLock;
	roCoreImageContextEntry fEntries[kEntries];
};
