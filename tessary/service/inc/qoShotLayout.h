#pragma once
#include <cstdint>

#include "zString.h"

class qoDocumentSession;
class roObjectAccessor;
class zRecord;

// A layout of a service shot's two pictures: the picture on the overlay
// layer's channel A and the second medium on the underlay layer's channel
// A. Apply starts each object from its reset geometry, so applying a
// layout twice gives what once gives, and a new layout replaces the old.
// The layout's name is kept in the shot's event as "glimova_scene".
//
// Alignment flags are the object accessor's: 0x10 left, 0x40 right, 0x4
// bottom, 0x100 top; every offset a layout adds moves its object inwards,
// away from the edges it is aligned to. Values are single precision.
//
// The session is borrowed and outlives the layout. Main thread; Apply and
// the shot operations take the theater's write lock themselves.
class qoShotLayout {
public:
	explicit qoShotLayout(qoDocumentSession* session) : fSession(session) {}
	virtual ~qoShotLayout() = default;
	qoShotLayout(const qoShotLayout&) = delete;
	qoShotLayout& operator=(const qoShotLayout&) = delete;

	virtual const char* Name() const = 0;
	// Arrange the reset object of the channel; width and height are its
	// medium's pixels, aspect the document's.
	virtual void ArrangeOverlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect);
	virtual void ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect);

	// The second medium (asset) next to the shot asset's picture, arranged
	// by this layout; nothing when the shot is missing.
	void Apply(int32_t shotAssetID, int32_t otherAssetID);

protected:
	qoDocumentSession* const fSession;  // borrowed
};

// The second medium small in the bottom-left corner.
class qoLayoutPictureInPicture : public qoShotLayout {
public:
	using qoShotLayout::qoShotLayout;
	const char* Name() const override { return "Picture in Picture"; }
	void ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect) override;
};

// Both at half size, turned towards each other.
class qoLayoutSideBySide : public qoShotLayout {
public:
	using qoShotLayout::qoShotLayout;
	const char* Name() const override { return "Side by Side"; }
	void ArrangeOverlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect) override;
	void ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect) override;
};

// The picture large and turned, the second medium small and turned back.
class qoLayoutAngled : public qoShotLayout {
public:
	using qoShotLayout::qoShotLayout;
	const char* Name() const override { return "Angled"; }
	void ArrangeOverlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect) override;
	void ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect) override;
};

// The field of a shot's event that names its layout.
constexpr const char* kShotLayoutField = "glimova_scene";

// The shot asset's layout name ("" when it has none); answers whether it
// has one. Under the read lock.
bool current_layout_name(qoDocumentSession* session, int32_t shotAssetID, zString& out);
// Exchanges the sources of the overlay and underlay channels A when the
// shot has both (none is made), then refreshes the shot's icon.
void swap_shot_media(qoDocumentSession* session, int32_t shotAssetID);
// The layout name goes, the second medium is hidden and the picture's
// object returns to full frame; the icon is refreshed.
void remove_picture_in_picture(qoDocumentSession* session, int32_t shotAssetID);
// The candidates for a second medium: the live camera ("Live Input
// Camera", when the model has one), then each asset the named criteria
// "glimova_available_for_pip" select. One child each with 'asID' and
// 'name'.
void pip_candidates(qoDocumentSession* session, zRecord& out);
