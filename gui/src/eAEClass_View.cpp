/*
 * Turns script references to views and their attributes into small tokens, and carries out get,
 * set and exists on them. The accessors installed by the constructor take a container and a key
 * and store window ID, view ID, property code and attribute name. Later operations read the token
 * and look up window and view afresh through the proxy. A token can therefore outlive its view:
 * the lookup then fails instead of following a dead pointer.
 */
#include "eAEClass_View.h"

#include <cstring>

#include "eAEClass_RukProxy.h"
#include "eAEClass_Window.h"
#include "eAEPropertyAccessor.h"
#include "eView.h"
#include "eWindow.h"

namespace {

constexpr uint32_t kClassObject = 'cobj';
constexpr uint32_t kClassItem = 'citm';
constexpr uint32_t kClassWindow = 'cwin';
constexpr uint32_t kClassProperty = 'prop';
constexpr uint32_t kClassRawData = 'rdat';
// Marks a token whose name field says which attribute is meant; kPropertyName always means the
// attribute "name".
constexpr uint32_t kPropertyAttribute = 'rukP';
constexpr uint32_t kPropertyName = 'pnam';
constexpr uint32_t kFormIndex = 'indx';
constexpr uint32_t kFormName = 'name';

// The view's lock for the time of a lookup among its children.
class ViewWriteLocker {
public:
	// The view must not be null. Unlocking in the destructor matters because elements returns from
	// several places while the lock is held.
	explicit ViewWriteLocker(eView* view) : fView(view) { fView->GUI_LockWrite(); }
	~ViewWriteLocker() { fView->GUI_UnlockWrite(); }
	ViewWriteLocker(const ViewWriteLocker&) = delete;
	ViewWriteLocker& operator=(const ViewWriteLocker&) = delete;

private:
	eView* fView;
};

}  // namespace

// Carries over only the two IDs; the name is not copied, so attribute fills it in afterwards.
eAEViewToken eAEViewToken::Property(uint32_t code) const
{
	eAEViewToken made;
	made.windowID = windowID;
	made.viewID = viewID;
	made.property = code;
	return made;
}

// Layout: window ID at 0, view ID at 4, property at 8, name from 12. Copying field by field keeps
// any struct padding out of the token. Read uses the same offsets, so the two must change
// together.
void eAEViewToken::Store(eAEDesc& out, uint32_t type) const
{
	uint8_t bytes[kSize];
	std::memcpy(bytes, &windowID, 4);
	std::memcpy(bytes + 4, &viewID, 4);
	std::memcpy(bytes + 8, &property, 4);
	std::memcpy(bytes + 12, name, kNameSize);
	out.CreateDesc(type, bytes, kSize);
}

int32_t eAEViewToken::Read(const eAEDesc& desc, eAEViewToken* out)
{
	const uint32_t type = desc.DescriptorType();
	if ((type != kView && type != kProperty) || desc.Data().size() != size_t(kSize))
		return eAEClass::kErrNoSuchObject;
	const uint8_t* bytes = desc.Data().data();
	// The name is later used as a C string, so a token with no zero byte within the name field is
	// refused. The output is untouched until all checks have passed.
	if (std::memchr(bytes + 12, 0, kNameSize) == nullptr)
		return eAEClass::kErrNoSuchObject;
	std::memcpy(&out->windowID, bytes, 4);
	std::memcpy(&out->viewID, bytes + 4, 4);
	std::memcpy(&out->property, bytes + 8, 4);
	std::memcpy(out->name, bytes + 12, kNameSize);
	return 0;
}

// Views can be asked for inside a window or inside another view; properties and raw attribute
// names only from a view. The object passes itself along because elements is called without an
// instance and casts the last argument back, so it must stay at the same address while the
// accessors are in use.
eAEClass_View::eAEClass_View(eAEClass_RukProxy* proxy) : fProxy(proxy)
{
	fInWindow.Install(kClassObject, eAEWindowToken::kWindow, &elements, this);
	fInView.Install(kClassObject, eAEViewToken::kView, &elements, this);
	fProperty.Install(kClassProperty, eAEViewToken::kView, &eAEPropertyAccessor<eAEViewToken>, this);
	fAttribute.Install(kClassRawData, eAEViewToken::kView, &attribute, this);
}

// The view is looked for only within the window named by the token, so both IDs have to match.
int32_t eAEClass_View::FindView(eAEClass_RukProxy* proxy, const eAEViewToken& token, eWindow** window, eView** view)
{
	*view = nullptr;
	if (proxy == nullptr)
		return kErrNoSuchObject;
	if (int32_t err = proxy->Window_ByID(window, token.windowID); err != 0)
		return err;
	return proxy->View_ByID(**window, token.viewID, view);
}

int32_t eAEClass_View::find(const eAEDesc& token, eAEViewToken* read, eWindow** window, eView** view)
{
	if (int32_t err = eAEViewToken::Read(token, read); err != 0)
		return err;
	return FindView(fProxy, *read, window, view);
}

// A window token stands for its root view.
int32_t eAEClass_View::container_view(const eAEDesc& container, eWindow** window, eView** view)
{
	*view = nullptr;
	const uint32_t type = container.DescriptorType();
	if (type == eAEWindowToken::kWindow || type == kClassWindow) {
		eAEWindowToken read;
		if (int32_t err = eAEWindowToken::Read(container, &read); err != 0)
			return err;
		if (fProxy == nullptr || fProxy->Window_ByID(window, read.windowID) != 0)
			return kErrNoSuchObject;
		*view = (*window)->RootView();
		return 0;
	}
	if (type == eAEViewToken::kView || type == kClassObject) {
		eAEViewToken read;
		return find(container, &read, window, view);
	}
	return kErrNoSuchObject;
}

int32_t eAEClass_View::elements(uint32_t desiredClass, const eAEDesc& container, uint32_t, uint32_t form,
	const eAEDesc& keyData, eAEDesc& token, void* refcon)
{
	auto* self = static_cast<eAEClass_View*>(refcon);
	if (desiredClass != kClassItem && desiredClass != kClassObject)
		return kErrWrongClass;
	if (keyData.IsNull())
		return kErrNoSuchObject;
	eWindow* window = nullptr;
	eView* parent = nullptr;
	if (int32_t err = self->container_view(container, &window, &parent); err != 0)
		return err;
	if (parent == nullptr)
		return 0;

	eView* child = nullptr;
	{
		// One lock covers both the child count and the fetch, so an index worked out from the
		// count still fits when it is used.
		ViewWriteLocker lock(parent);
		if (form == kFormIndex) {
			int32_t index = 0;
			// The key counts from 1 and the result from 0: asking for child 3 of 5 fetches
			// ChildView(2).
			if (int32_t err = PositionFromSelectionData(keyData, parent->ChildViewCount(), index, nullptr); err != 0)
				return err;
			child = parent->ChildView(index);
		} else if (form == kFormName) {
			zString name;
			if (int32_t err = keyData.GetString(&name); err != 0)
				return err;
			child = parent->ChildByName(name.String(), true);
		} else {
			return kErrKeyForm;
		}
	}
	// View_ByID refuses ID 0, so a token for a view without an ID could never be resolved again.
	if (child == nullptr || child->RecordID() == 0)
		return kErrBadPosition;
	eAEViewToken made;
	made.windowID = window->WindowID();
	made.viewID = child->RecordID();
	made.Store(token, eAEViewToken::kView);
	return 0;
}

// A name that does not fit the token is refused rather than cut: a cut
// name would reach a different attribute.
int32_t eAEClass_View::attribute(uint32_t, const eAEDesc& container, uint32_t, uint32_t, const eAEDesc& keyData,
	eAEDesc& token, void*)
{
	// Only the token's form is checked here; whether the view still exists is found out when the
	// token is used.
	eAEViewToken view;
	if (int32_t err = eAEViewToken::Read(container, &view); err != 0)
		return err;
	zString name;
	if (int32_t err = keyData.GetString(&name); err != 0)
		return err;
	// A length equal to kNameSize is refused too, since Read needs room for the closing zero. The
	// strlen test catches a zero inside the name: five characters with a zero as the third measure
	// 2, not 5.
	if (name.Length() >= eAEViewToken::kNameSize || std::strlen(name.String()) != size_t(name.Length()))
		return kErrBadPosition;
	eAEViewToken made = view.Property(kPropertyAttribute);
	// No closing zero is copied, so this relies on a new token starting with its name zeroed.
	std::memcpy(made.name, name.String(), size_t(name.Length()));
	made.Store(token, eAEViewToken::kProperty);
	return 0;
}

bool eAEClass_View::HandlesClassID(uint32_t descriptorType)
{
	return descriptorType == eAEViewToken::kView || descriptorType == eAEViewToken::kProperty;
}

int32_t eAEClass_View::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result)
{
	eAEViewToken read;
	eWindow* window = nullptr;
	eView* view = nullptr;
	if (int32_t err = find(token, &read, &window, &view); err != 0)
		return err;
	zString value;
	switch (read.property) {
	// Property 0 stands for the view itself, which is answered with the reference the script used
	// rather than with text.
	case 0:
		return result.Copy(specifier);
	case kPropertyAttribute:
		fProxy->View_GetProperty(*view, read.name, value);
		break;
	case kPropertyName:
		fProxy->View_GetProperty(*view, "name", value);
		break;
	default:
		return kErrNoSuchObject;
	}
	result.CreateString(value);
	return 0;
}

int32_t eAEClass_View::SetData(eAEDesc& token, const eAEDesc& value)
{
	eAEViewToken read;
	eWindow* window = nullptr;
	eView* view = nullptr;
	if (int32_t err = find(token, &read, &window, &view); err != 0)
		return err;
	// A token for the view itself has nothing to write to; only its attributes can be set.
	if (read.property != kPropertyAttribute && read.property != kPropertyName)
		return kErrNoSuchObject;
	zString text;
	if (int32_t err = value.GetString(&text); err != 0)
		return err;
	// Both kinds of property go through View_SetProperty, so its list of reserved root-view names
	// applies to each.
	const char* name = read.property == kPropertyName ? "name" : read.name;
	return fProxy->View_SetProperty(*window, *view, name, text.String());
}

int32_t eAEClass_View::Save(eAEDesc&, const eAEDesc&)
{
	return 0;
}

int32_t eAEClass_View::Close(eAEDesc&, const eAEDesc&)
{
	return 0;
}

int32_t eAEClass_View::Exists(const eAEDesc& token, eAEDesc& result)
{
	eAEViewToken read;
	eWindow* window = nullptr;
	eView* view = nullptr;
	// A failed lookup is the answer false, not an error. For an attribute token this tells only
	// whether the view exists, not whether it has the attribute.
	result.SetBoolean(find(token, &read, &window, &view) == 0);
	return 0;
}
