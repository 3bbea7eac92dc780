/*
 * Lets scripting commands reach windows. The constructor registers two accessors that turn an
 * object specifier into an eight-byte token, and GetData, SetData, Save, Close and Exists later
 * take such a token back. They go through find_window, which unpacks the token and asks the proxy
 * for the window. The token carries a window ID and not a pointer, so the window is looked up
 * afresh at each use.
 */
#include "eAEClass_Window.h"

#include <cstring>

#include "eAEClass_RukProxy.h"
#include "eAEPropertyAccessor.h"
#include "eWindow.h"

namespace {

constexpr uint32_t kWindowClassWindow = 'cwin';
constexpr uint32_t kClassDocument = 'docu';
constexpr uint32_t kClassDocumentWindow = 'wDoc';
constexpr uint32_t kClassApplication = 'app ';
constexpr uint32_t kWindowClassProperty = 'prop';
constexpr uint32_t kWindowPropertyName = 'pnam';
constexpr uint32_t kWindowFormIndex = 'indx';
constexpr uint32_t kWindowFormName = 'name';

}  // namespace

// Packs the window ID into bytes 0 to 3 and the property code into bytes 4 to 7, in the machine's
// own byte order. Read must keep the same layout.
void eAEWindowToken::Store(eAEDesc& out, uint32_t type) const
{
	uint8_t bytes[8];
	std::memcpy(bytes, &windowID, 4);
	std::memcpy(bytes + 4, &property, 4);
	out.CreateDesc(type, bytes, sizeof bytes);
}

// Checks both the type and the exact size before copying, and leaves out untouched when it
// refuses.
int32_t eAEWindowToken::Read(const eAEDesc& desc, eAEWindowToken* out)
{
	const uint32_t type = desc.DescriptorType();
	if ((type != kWindow && type != kProperty) || desc.Data().size() != 8)
		return eAEClass::kErrNoSuchObject;
	std::memcpy(&out->windowID, desc.Data().data(), 4);
	std::memcpy(&out->property, desc.Data().data() + 4, 4);
	return 0;
}

eAEClass_Window::eAEClass_Window(eAEClass_RukProxy* proxy) : fProxy(proxy)
{
	// The key pairs let a nested specifier resolve in two steps: a window is found in the null
	// container, then a property in the window token that came out. The accessor gets this object
	// back through refcon.
	fWindows.Install(kWindowClassWindow, eAEDesc::kNull, &windows, this);
	fProperty.Install(kWindowClassProperty, eAEWindowToken::kWindow, &eAEPropertyAccessor<eAEWindowToken>, this);
}

int32_t eAEClass_Window::windows(uint32_t desiredClass, const eAEDesc&, uint32_t containerClass, uint32_t form,
	const eAEDesc& keyData, eAEDesc& token, void* refcon)
{
	auto* self = static_cast<eAEClass_Window*>(refcon);
	if (desiredClass != kWindowClassWindow && desiredClass != kClassDocument && desiredClass != kClassDocumentWindow)
		return kErrWrongClass;
	if ((containerClass != eAEDesc::kNull && containerClass != kClassApplication) || keyData.IsNull())
		return kErrNoSuchObject;
	if (form == kWindowFormName)
		return 0;
	if (form != kWindowFormIndex)
		return kErrKeyForm;
	// The count comes first because the key is turned into a position against it.
	int32_t count = 0;
	if (self->fProxy == nullptr || self->fProxy->Window_Count(count) != 0)
		return kErrNoSuchObject;
	int32_t index = 0;
	if (int32_t err = PositionFromSelectionData(keyData, count, index, nullptr); err != 0)
		return err;
	eWindow* window = nullptr;
	if (self->fProxy->Window_ByIndex(&window, index) != 0 || window == nullptr)
		return kErrNoSuchObject;
	// Property 0 marks a token for the window itself, which GetData tests for.
	eAEWindowToken{window->WindowID(), 0}.Store(token, eAEWindowToken::kWindow);
	return 0;
}

// Fills read before the window lookup, so callers must check the result and not the token fields.
int32_t eAEClass_Window::find_window(const eAEDesc& token, eAEWindowToken* read, eWindow** window)
{
	if (eAEWindowToken::Read(token, read) != 0 || fProxy == nullptr)
		return kErrNoSuchObject;
	return fProxy->Window_ByID(window, read->windowID);
}

bool eAEClass_Window::HandlesClassID(uint32_t descriptorType)
{
	return descriptorType == eAEWindowToken::kWindow || descriptorType == eAEWindowToken::kProperty;
}

int32_t eAEClass_Window::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result)
{
	eAEWindowToken read;
	eWindow* window = nullptr;
	if (int32_t err = find_window(token, &read, &window); err != 0)
		return err;
	switch (read.property) {
	// The token stands for the window itself, so the answer is the specifier that was sent.
	case 0:
		return result.Copy(specifier);
	case kWindowPropertyName: {
		zString title;
		fProxy->Window_GetTitle(*window, title);
		result.CreateString(title);
		return 0;
	}
	case kClassDocument:
		return 0;
	default:
		return kErrNoSuchObject;
	}
}

int32_t eAEClass_Window::SetData(eAEDesc& token, const eAEDesc& value)
{
	eAEWindowToken read;
	eWindow* window = nullptr;
	if (int32_t err = find_window(token, &read, &window); err != 0)
		return err;
	if (read.property != kWindowPropertyName)
		return kErrNoSuchObject;
	// The value is converted before the window is touched, so one that cannot become a string
	// leaves the title as it was.
	zString title;
	if (int32_t err = value.GetString(&title); err != 0)
		return err;
	return fProxy->Window_SetTitle(*window, title);
}

// A result of 0 means that the window was found and given the command, not that the command
// succeeded.
int32_t eAEClass_Window::run_command(eAEDesc& token, const char* command)
{
	eAEWindowToken read;
	eWindow* window = nullptr;
	if (int32_t err = find_window(token, &read, &window); err != 0)
		return err;
	window->HandleCommand(command);
	return 0;
}

int32_t eAEClass_Window::Save(eAEDesc& token, const eAEDesc&)
{
	return run_command(token, "cmd_save");
}

int32_t eAEClass_Window::Close(eAEDesc& token, const eAEDesc&)
{
	return run_command(token, "cmd_close");
}

// A failed lookup is the answer false here, not an error.
int32_t eAEClass_Window::Exists(const eAEDesc& token, eAEDesc& result)
{
	eAEWindowToken read;
	eWindow* window = nullptr;
	result.SetBoolean(find_window(token, &read, &window) == 0);
	return 0;
}
