#pragma once
#include <cstdint>

#include "eAEClass.h"
#include "eAEManager.h"

class eAEClass_RukProxy;
class eView;
class eWindow;

// A view token: the window's id, the view's record ID in that window's
// view table, a property code (0: the view; 'rukP': the attribute named
// in name; 'pnam': the attribute "name") and the attribute name, zero
// terminated. Type 'eVie' for the view, 'eVPr' for a property of it.
struct eAEViewToken {
	static constexpr uint32_t kView = 'eVie';
	static constexpr uint32_t kProperty = 'eVPr';
	static constexpr int32_t kNameSize = 64;
	static constexpr int32_t kSize = 12 + kNameSize;

	int32_t windowID = 0;
	int32_t viewID = 0;
	uint32_t property = 0;
	char name[kNameSize] = {};

	// The token of one of this view's properties, with no name.
	eAEViewToken Property(uint32_t code) const;
	void Store(eAEDesc& out, uint32_t type) const;
	// -1728 unless desc is an 'eVie' or 'eVPr' of exactly kSize bytes
	// with a terminated name.
	static int32_t Read(const eAEDesc& desc, eAEViewToken* out);
};

// Views of windows ('cobj' in 'eWin' and in 'eVie'), their properties
// ('prop' in 'eVie') and attributes by name ('rdat' in 'eVie'). Installs
// its four accessors while it lives. Main thread.
class eAEClass_View : public eAEClass {
public:
	explicit eAEClass_View(eAEClass_RukProxy* proxy);  // borrowed; the manager's

	bool HandlesClassID(uint32_t descriptorType) override;
	int32_t GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
	int32_t SetData(eAEDesc& token, const eAEDesc& value) override;
	int32_t Save(eAEDesc& token, const eAEDesc& data) override;
	int32_t Close(eAEDesc& token, const eAEDesc& data) override;
	int32_t Exists(const eAEDesc& token, eAEDesc& result) override;

	// The live window and view of a view token; -1728 when either has gone.
	static int32_t FindView(eAEClass_RukProxy* proxy, const eAEViewToken& token, eWindow** window, eView** view);

private:
	static int32_t elements(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass, uint32_t form,
		const eAEDesc& keyData, eAEDesc& token, void* refcon);
	static int32_t attribute(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass, uint32_t form,
		const eAEDesc& keyData, eAEDesc& token, void* refcon);
	int32_t container_view(const eAEDesc& container, eWindow** window, eView** view);
	int32_t find(const eAEDesc& token, eAEViewToken* read, eWindow** window, eView** view);

	eAEClass_RukProxy* const fProxy;
	eAEAccessor fInWindow;
	eAEAccessor fInView;
	eAEAccessor fProperty;
	eAEAccessor fAttribute;
};
