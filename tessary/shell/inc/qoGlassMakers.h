#pragma once
#include <cstdint>
#include <functional>

class bAppInterface;
class eGlass;
class qoAppInterface;
class qoDocumentSession;
class roMoldRegistry;
class zRecord;
struct ePurse;

// What a window's glass is made from when the window belongs to no session.
struct qoGlassServices {
	ePurse* purse;
	qoAppInterface* app;
	bAppInterface* library;
	roMoldRegistry* registry;
};

// The makers of the glasses that the application's window openers embed
// but other parts of the studio own (the shot editor, the layer window,
// the alias selectors, the preferences, the device
// manager and the transition window). Each part fills its maker; while a
// maker is empty, or makes nothing, its opener opens no window and
// answers -1. A new glass belongs to the caller. Main thread.
struct qoGlassMakers {
	std::function<eGlass*(qoDocumentSession* session, int32_t assetID, bool inspector, uint32_t layer)> shotEditor;
	// The shots panel of a window of its own, showing the layer.
	std::function<eGlass*(qoDocumentSession* session, uint32_t layer)> layerWindow;
	std::function<eGlass*(qoDocumentSession* session)> cameraAliasSelector;
	std::function<eGlass*(qoDocumentSession* session)> mediaAliasSelector;
	std::function<eGlass*(const qoGlassServices& services)> preferences;
	std::function<eGlass*(const qoGlassServices& services)> deviceManager;
	// The transition window over the session's ticker set, with the
	// preselection (may be null) already set.
	std::function<eGlass*(qoDocumentSession* session, const zRecord* preselection)> transition;

	// The process's makers.
	static qoGlassMakers& Default();
};
