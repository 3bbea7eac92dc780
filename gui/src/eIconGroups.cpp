/*
 * Looks up an icon group by name and reads its picture name, font colour or disabled alpha, from a
 * record tree loaded from icons.xml on first use. AddIcons appends copies of further groups to the
 * same tree. The getters fall back to the caller's default when the group name is null or not
 * found.
 */
#include "eIconGroups.h"

#include "eResources.h"
#include "eRuk.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr zVarID kStateNames[] = {kRukNormal, kRukOver, kRukDown, kRukDisabled, kRukOn, kRukOff};
constexpr int32_t kStateCount = int32_t(sizeof(kStateNames) / sizeof(kStateNames[0]));
constexpr uint32_t kAnyDepth = 0xffffffff;

zVarID picture_attribute(int32_t state)
{
	// State 2 gives kRukDown; a state outside 0 to 5 is itself taken as the attribute ID.
	return state >= 0 && state < kStateCount ? kStateNames[state] : zVarID(state);
}

zVarID colour_attribute(int32_t state)
{
	switch (state) {
	case 0:
	case 1:
	// Normal, over and on share the normal text colour; down, disabled and off share the other.
	case 4: return kRukNormalTextColor;
	case 2:
	case 3:
	case 5: return kRukDownTextColor;
	default: return zVarID(state);
	}
}

}  // namespace

eIconGroups::eIconGroups(eResources* resources) : fResources(resources)
{
}

eIconGroups::~eIconGroups() = default;

int32_t eIconGroups::LoadIconGroupsFromDisk()
{
	auto store = std::make_unique<zRecord>();
	zString path;
	int32_t err = fResources != nullptr ? fResources->GetResourcePath("icons.xml", &path, false) : -1;
	if (err == 0)
		err = zXML::ParseFile(zXML::kOptAttributes, store.get(), path);
	// A failed load leaves an empty store, not a half-parsed one and not null, so find_group can
	// search it and does not read the disk again.
	if (err != 0)
		store = std::make_unique<zRecord>();
	fStore = std::move(store);
	return err;
}

bool eIconGroups::AddIcons(const zRecord& icons)
{
	if (fStore == nullptr && LoadIconGroupsFromDisk() != 0)
		return false;
	for (const zRecord* child : icons.Children())
		fStore->AddChild(new zRecord(*child));
	return true;
}

const zRecord* eIconGroups::find_group(const char* name)
{
	if (name == nullptr)
		return nullptr;
	if (fStore == nullptr)
		LoadIconGroupsFromDisk();
	return fStore->FindChildByStrVariable(kRukName, name, true, kAnyDepth, zRecord::kMatchEqual);
}

float eIconGroups::GetDisabledAlpha(const char* group, float defaultAlpha)
{
	const zRecord* found = find_group(group);
	return found != nullptr ? found->AsFloat(kRukDisabledAlpha, defaultAlpha) : defaultAlpha;
}

zColor eIconGroups::GetIconFontColor(const char* group, int32_t state, zColor defaultColor)
{
	const zRecord* found = find_group(group);
	return found != nullptr ? found->AsColor(colour_attribute(state), defaultColor) : defaultColor;
}

const char* eIconGroups::GetIconName(const char* group, int32_t state, const char* defaultName)
{
	const zRecord* found = find_group(group);
	return found != nullptr ? found->AsCString(picture_attribute(state), defaultName) : defaultName;
}
