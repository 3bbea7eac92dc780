#pragma once
#include <cstdint>

#include "eAEClass.h"
#include "eAEManager.h"

class eAEClass_RukProxy;
class eWindow;

// A window token: the window's id and a property code (0: the window).
// Type 'eWin' for the window, 'eWPr' for a property of it.
struct eAEWindowToken {
	static constexpr uint32_t kWindow = 'eWin';
	static constexpr uint32_t kProperty = 'eWPr';

	int32_t windowID = 0;
	uint32_t property = 0;

	// The token of one of this window's properties.
	eAEWindowToken Property(uint32_t code) const { return {windowID, code}; }
	void Store(eAEDesc& out, uint32_t type) const;
	// -1728 unless desc is an 'eWin' or 'eWPr' of exactly this size.
	static int32_t Read(const eAEDesc& desc, eAEWindowToken* out);
};

// Windows of the application ('cwin' in 'null') and their properties:
// 'pnam' is the title. Installs its two accessors while it lives.
// Main thread.
class eAEClass_Window : public eAEClass {
public:
	explicit eAEClass_Window(eAEClass_RukProxy* proxy);  // borrowed; the manager's

	bool HandlesClassID(uint32_t descriptorType) override;
	int32_t GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
	int32_t SetData(eAEDesc& token, const eAEDesc& value) override;
	int32_t Save(eAEDesc& token, const eAEDesc& data) override;
	int32_t Close(eAEDesc& token, const eAEDesc& data) override;
	int32_t Exists(const eAEDesc& token, eAEDesc& result) override;

private:
	static int32_t windows(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass, uint32_t form,
		const eAEDesc& keyData, eAEDesc& token, void* refcon);
	// The live window of a token; -1728 when it has gone.
	int32_t find_window(const eAEDesc& token, eAEWindowToken* read, eWindow** window);
	int32_t run_command(eAEDesc& token, const char* command);

	eAEClass_RukProxy* const fProxy;
	eAEAccessor fWindows;
	eAEAccessor fProperty;
};
