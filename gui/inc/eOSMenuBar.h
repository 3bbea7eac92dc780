#pragma once
#include <cstdint>

#include "eOSData.h"

class eCmd16ID;
class zRecord;

// A window's platform menu bar, made by the platform layer's maker. The
// framework builds it from a menu-bar description, rebuilds single menus
// and hands it the keymap's hot keys.
class eOSMenuBar {
public:
	using Maker = eOSMenuBar* (*)(const eOSData& data);

	// The platform layer sets the maker once; without one there is no
	// menu bar (Factory answers null).
	static void SetMaker(Maker maker);
	// Sets the maker unless one is set already: true when it did.
	static bool SetMakerIfNone(Maker maker);
	static eOSMenuBar* Factory(const eOSData& data);

	virtual ~eOSMenuBar() = default;
	virtual void Build(const zRecord& menuBar, eCmd16ID* commands) = 0;
	virtual void Install() = 0;
	virtual void RebuildMenu(const zRecord& menu, int32_t menuID, eCmd16ID* commands) = 0;
	// Puts the keymap's hot keys on the menu items and adds to nonMenuKeys
	// one child for each key whose command has no item.
	virtual void AssignKeymap(const zRecord& keymap, zRecord& nonMenuKeys) = 0;
	virtual void SwitchLanguage(eCmd16ID* commands) = 0;
};
