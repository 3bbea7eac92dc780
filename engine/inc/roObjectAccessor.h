#pragma once
#include <cstdint>

#include "roUndoableSetter.h"
#include "soObjectAccessor.h"
#include "zPoint.h"
#include "zRect.h"

struct soObjectPlacement;

// Reads and writes the geometry of a layer object, kept as fields of its
// source event record, in scene units (a frame 7.2 by 4.8, centred on the
// origin, y up), and computes it from the picture's pixel size for the
// operator's commands: fit to frame, align, crop, keep the aspect ratio.
// It also converts the fields of older documents.
//
// Obtained from roEventAccessor::GetObjectAccessor, which points it at the
// event and gives it the theater and undo. It takes no lock: the caller
// holds the theater's lock (the write lock to change anything) while it
// uses the accessor. Setters record undo, remove a field set to its
// default, do nothing without a record, and answer 0, or
// roerr_accessor_read_only when the accessor came from one holding only
// the read lock. The geometry operations leave the record unchanged and
// answer zerr_bad_argument for a picture of no size, a crop that leaves
// nothing visible or a placement of zero scale: nothing sensible can be
// computed from them.
class roObjectAccessor : public soObjectAccessor {
public:
	// The alignment codes of SetAlignedPosition; both bits of a pair centre.
	static constexpr uint32_t kAlignTop = 0x100;
	static constexpr uint32_t kAlignBottom = 0x004;
	static constexpr uint32_t kAlignRight = 0x040;
	static constexpr uint32_t kAlignLeft = 0x010;
	static constexpr uint32_t kAlignCentre = 0x154;

	roUndoableSetter& Setter() { return fSetter; }

	zFloatPoint GetPosition() const;
	int32_t SetPosition(const zFloatPoint& position);
	zFloatPoint GetRotation() const;
	int32_t SetRotation(const zFloatPoint& rotation);
	int32_t SetScale(const zFloatPoint& scale);
	int32_t SetRotationOffset(const zFloatPoint& offset);
	float GetOpacity() const;
	int32_t SetOpacity(float opacity);
	int32_t GetDrawMode() const;
	int32_t SetDrawMode(int32_t mode);
	zRect GetCropRect() const;
	int32_t SetCropRect(const zRect& crop);
	bool GetRespectAspectRatio() const;
	int32_t SetRespectAspectRatio(bool respect);
	zFloatPoint GetUserScale() const;
	int32_t SetUserScale(const zFloatPoint& scale);

	// The scale that fits a width x height picture into a frame of that
	// aspect: the full width when it is wider, else the full height.
	// (1, 1) for a picture of no size.
	static zFloatPoint aspect_fit_scale(int32_t width, int32_t height, float aspect);
	// The object scale and rotation offset from the user scale and the
	// crop, so that the visible part keeps its size and place.
	int32_t ApplyCrop(int32_t width, int32_t height, float aspect, const soObjectPlacement* placement);
	// Places the picture against the frame's edges or centre (kAlign...).
	int32_t SetAlignedPosition(uint32_t alignment, int32_t width, int32_t height, float aspect,
		const soObjectPlacement* placement);
	// The user scale at which the visible part fills the frame, centred.
	int32_t FitToFrame(int32_t width, int32_t height, float aspect, const soObjectPlacement* placement);

	// Older documents, on record's descendants, as plain changes without
	// undo: version 1 still scales; version 2 object fields. Each 0.
	static int32_t ConvertLegacyStillScale(zRecord* record);
	static int32_t ConvertLegacyFields(zRecord* record);
	// The placement of a document up to version 2, on this accessor's
	// record; nothing for a later version. The conversion's temporary
	// fields go even when the picture has no size to place it by.
	int32_t ConvertLegacyPlacement(int32_t documentVersion, int32_t width, int32_t height,
		const soObjectPlacement* placement, bool scaleVideo);

private:
	int32_t set_point(zVarID id, const zFloatPoint& value, const zFloatPoint& def);
	int32_t set_rect(zVarID id, const zRect& value, const zRect& def);
	int32_t check_writable() const;
	static void convert_fields(zRecord* child);

	roUndoableSetter fSetter;  // no theater, no undo until given
};

// Reads and writes the build-in and build-out settings of a layer object;
// the same contract as roObjectAccessor.
class roObjectBuildAccessor : public soObjectAccessor {
public:
	roUndoableSetter& Setter() { return fSetter; }

	// left: build-in position, top: build-out position, right and bottom:
	// their options; (340, 340, 2, 2) when missing.
	zRect GetBuildRect() const;
	int32_t SetBuildRect(const zRect& build);
	// Version-2 build fields of record's descendants into 'soBl'; 0.
	static int32_t ConvertLegacyFields(zRecord* record);

private:
	roUndoableSetter fSetter;
};
