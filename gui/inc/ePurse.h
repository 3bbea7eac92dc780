#pragma once

class clFontManager;
class eResources;
class eIconGroups;
class eResourcePictures;
class eTrackingState;
class eGridDrawCellManager;

// The bundle of the application's services that views, glasses and
// windows are given at construction. Borrowed: the application object
// owns the services and outlives every view. Members may be null where a
// program has no such service (tests).
struct ePurse {
	eResources* resources = nullptr;
	eIconGroups* iconGroups = nullptr;
	eResourcePictures* pictures = nullptr;
	clFontManager* fontManager = nullptr;
	eTrackingState* trackingState = nullptr;
	eGridDrawCellManager* drawCells = nullptr;  // the grid painters by name
};
