/*
 * Routes operations on object tokens to the class that claims the token's descriptor type, and
 * turns a script's choice of element into a zero-based index. The manager holds the registered
 * classes and one proxy made on demand. Reading and existence tests spread over a list of tokens,
 * while the other operations take a single token. A type that no class claims gives
 * kErrNoSuchObject.
 */
#include "eAEClass.h"

#include <random>

#include "eAEClass_RukProxy.h"

namespace {

constexpr uint32_t kFirst = 'firs';
constexpr uint32_t kLast = 'last';
constexpr uint32_t kMiddle = 'midd';
constexpr uint32_t kAny = 'any ';
constexpr uint32_t kAll = 'all ';

// The window and view tokens of the framework, then the application's
// document, layer and shot tokens.
constexpr uint32_t kPrivateTokenTypes[] = {
	'eWin', 'eWPr', 'eVie', 'eVPr', 'wDoc', 'wDPr', 'wLay', 'wLPr', 'wSht', 'wSPr',
};

eAEClassManager* gManager = nullptr;  // main thread

// The count must be at least 1, or the range 0 to count - 1 is empty. Each thread has its own
// generator, so no lock is needed.
int32_t random_index(int32_t count)
{
	static thread_local std::mt19937 generator{std::random_device{}()};
	return std::uniform_int_distribution<int32_t>(0, count - 1)(generator);
}

// With 5 elements, first, middle and last give 0, 2 and 4; with 4, middle gives 2, the later of
// the two central ones.
int32_t from_ordinal(uint32_t ordinal, int32_t count, int32_t& index, bool* all)
{
	switch (ordinal) {
	case kFirst:
		index = 0;
		return 0;
	case kLast:
		index = count - 1;
		return 0;
	case kMiddle:
		index = count / 2;
		return 0;
	case kAny:
		if (count <= 0)
			return eAEClass::kErrNoSuchObject;
		index = random_index(count);
		return 0;
	// The index stays as the caller set it, so the flag alone tells "all" from "first".
	case kAll:
		if (all != nullptr)
			*all = true;
		return 0;
	default:
		return eAEClass::kErrBadPosition;
	}
}

}  // namespace

// The answer for a class that does not override counting.
int32_t eAEClass::Count(eAEDesc&, uint32_t, int32_t*)
{
	return kErrNoSuchObject;
}

// Positions in the key count from 1, with -1 for the last. With a count of 5, 1 gives index 0, 5
// and -1 give 4, 0 is taken like 1, and 6 or -2 is refused. With a count of 0, both 0 and -1
// succeed with index 0, so the caller must still check that the element exists.
int32_t eAEClass::PositionFromSelectionData(const eAEDesc& keyData, int32_t count, int32_t& index, bool* all)
{
	if (all != nullptr)
		*all = false;
	index = 0;
	if (keyData.DescriptorType() == eAEDesc::kAbsoluteOrdinal) {
		uint32_t ordinal = 0;
		int32_t size = 0;
		if (eAEDesc::GetRawData(keyData, &ordinal, sizeof ordinal, &size) != 0)
			return kErrBadPosition;
		return from_ordinal(ordinal, count, index, all);
	}
	int32_t value = 0;
	if (int32_t err = keyData.GetInt32(&value); err != 0)
		return err;
	if (value == -1)
		value = count;
	if (value > count || value < 0)
		return kErrNoSuchObject;
	index = value > 0 ? value - 1 : 0;
	return 0;
}

bool eAEClass::IsPrivateTokenType(uint32_t descriptorType)
{
	for (uint32_t type : kPrivateTokenTypes)
		if (type == descriptorType)
			return true;
	return false;
}

// Destroying also drops the registered classes and the proxy; the next plain call makes a new,
// empty manager.
eAEClassManager* eAEClassManager::Default(bool destroy)
{
	if (destroy) {
		delete gManager;
		gManager = nullptr;
		return nullptr;
	}
	if (gManager == nullptr)
		gManager = new eAEClassManager;
	return gManager;
}

eAEClassManager::eAEClassManager() = default;

// The classes go first: they may still use the adapter while going.
eAEClassManager::~eAEClassManager()
{
	fClasses.clear();
	fProxy.reset();
}

// Takes ownership, so the same pointer must not be added twice. Order matters: class_for returns
// the first class that claims a type.
void eAEClassManager::AddClass(eAEClass* theClass)
{
	if (theClass != nullptr)
		fClasses.emplace_back(theClass);
}

// Null until a call brings both an app and an RPC object. After that the same proxy is returned
// and the arguments are ignored.
eAEClass_RukProxy* eAEClassManager::GetRukProxy(eHiero_RukApp* app, eRPC* rpc)
{
	if (app != nullptr && rpc != nullptr && fProxy == nullptr)
		fProxy = std::make_unique<eAEClass_RukProxy>(app, rpc);
	return fProxy.get();
}

eAEClass* eAEClassManager::class_for(uint32_t descriptorType) const
{
	for (const auto& candidate : fClasses)
		if (candidate->HandlesClassID(descriptorType))
			return candidate.get();
	return nullptr;
}

// A single token writes straight into the result, while a list gives a list, even for one item. An
// item that fails adds no value, so values need not line up with the tokens. It goes one level
// deep: a list within the list is looked up by its own descriptor type.
int32_t eAEClassManager::each_item(const eAEDesc& token, eAEDesc& result, const ItemOperation& operation)
{
	if (!token.IsList()) {
		eAEClass* handler = class_for(token.DescriptorType());
		return handler != nullptr ? operation(*handler, token, result) : eAEClass::kErrNoSuchObject;
	}
	result.CreateList();
	int32_t err = 0;
	for (int32_t i = 0; i < token.Count(); i++) {
		const eAEDesc& item = *token.ItemAt(i);
		eAEClass* handler = class_for(item.DescriptorType());
		eAEDesc value;
		err = handler != nullptr ? operation(*handler, item, value) : eAEClass::kErrNoSuchObject;
		if (err == 0)
			result.PutDesc(0, value);
	}
	return err;
}

int32_t eAEClassManager::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result)
{
	return each_item(token, result, [&specifier](eAEClass& handler, const eAEDesc& item, eAEDesc& value) {
		return handler.GetData(specifier, item, value);
	});
}

int32_t eAEClassManager::Exists(const eAEDesc& token, eAEDesc& result)
{
	return each_item(token, result,
		[](eAEClass& handler, const eAEDesc& item, eAEDesc& value) { return handler.Exists(item, value); });
}

// Unlike GetData, this does not walk a list: a list token is looked up by its own type. Save,
// Close and Count work the same way.
int32_t eAEClassManager::SetData(eAEDesc& token, const eAEDesc& value)
{
	eAEClass* handler = class_for(token.DescriptorType());
	return handler != nullptr ? handler->SetData(token, value) : eAEClass::kErrNoSuchObject;
}

int32_t eAEClassManager::Save(eAEDesc& token, const eAEDesc& data)
{
	eAEClass* handler = class_for(token.DescriptorType());
	return handler != nullptr ? handler->Save(token, data) : eAEClass::kErrNoSuchObject;
}

int32_t eAEClassManager::Close(eAEDesc& token, const eAEDesc& data)
{
	eAEClass* handler = class_for(token.DescriptorType());
	return handler != nullptr ? handler->Close(token, data) : eAEClass::kErrNoSuchObject;
}

int32_t eAEClassManager::Count(eAEDesc& container, uint32_t elementClass, int32_t* count)
{
	eAEClass* handler = class_for(container.DescriptorType());
	return handler != nullptr ? handler->Count(container, elementClass, count) : eAEClass::kErrNoSuchObject;
}
