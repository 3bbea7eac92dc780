#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "eAEDesc.h"

class eAEClass_RukProxy;
class eHiero_RukApp;
class eRPC;

// A scriptable class: it understands tokens of some descriptor types and
// carries out the core events on them. Answers are Apple-event codes.
// Main thread.
class eAEClass {
public:
	static constexpr int32_t kErrWrongClass = -1703;
	static constexpr int32_t kErrKeyForm = -1726;
	static constexpr int32_t kErrNoSuchObject = -1728;
	static constexpr int32_t kErrBadPosition = -10001;

	virtual ~eAEClass() = default;

	virtual bool HandlesClassID(uint32_t descriptorType) = 0;
	virtual int32_t GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) = 0;
	virtual int32_t SetData(eAEDesc& token, const eAEDesc& value) = 0;
	virtual int32_t Save(eAEDesc& token, const eAEDesc& data) = 0;
	virtual int32_t Close(eAEDesc& token, const eAEDesc& data) = 0;
	virtual int32_t Count(eAEDesc& container, uint32_t elementClass, int32_t* count);  // -1728
	virtual int32_t Exists(const eAEDesc& token, eAEDesc& result) = 0;

	// The 0-based index of the position in keyData over count elements:
	// 'firs' 0, 'last' count - 1, 'midd' count / 2, 'any ' a random one,
	// 'all ' sets *all (when given) and gives 0; an integer n > 0 gives
	// n - 1, 0 stays 0, -1 the last. Anything past the count, or below
	// -1, answers -1728.
	static int32_t PositionFromSelectionData(const eAEDesc& keyData, int32_t count, int32_t& index, bool* all);

	// The token types that only this program makes. A descriptor of one
	// of them from outside is a forgery; the transport refuses it.
	static bool IsPrivateTokenType(uint32_t descriptorType);
};

// The registry of scriptable classes: each token goes to the first class
// that handles its type (-1728 when none). One instance per process,
// main thread only.
class eAEClassManager {
public:
	// false: the instance, made on first use. true: destroys it with its
	// classes and adapter, answers null.
	static eAEClassManager* Default(bool destroy);

	eAEClassManager();
	~eAEClassManager();
	eAEClassManager(const eAEClassManager&) = delete;
	eAEClassManager& operator=(const eAEClassManager&) = delete;

	void AddClass(eAEClass* theClass);  // takes it
	int32_t ClassCount() const { return int32_t(fClasses.size()); }
	// Makes the adapter over both when both are given and there is none
	// yet; the adapter, or null when none was ever made.
	eAEClass_RukProxy* GetRukProxy(eHiero_RukApp* app, eRPC* rpc);
	eAEClass_RukProxy* RukProxy() const { return fProxy.get(); }

	// A 'list' token gives a 'list' result of the items that succeeded,
	// in order, and the code of the last item.
	int32_t GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result);
	int32_t Exists(const eAEDesc& token, eAEDesc& result);
	int32_t SetData(eAEDesc& token, const eAEDesc& value);
	int32_t Save(eAEDesc& token, const eAEDesc& data);
	int32_t Close(eAEDesc& token, const eAEDesc& data);
	int32_t Count(eAEDesc& container, uint32_t elementClass, int32_t* count);

private:
	using ItemOperation = std::function<int32_t(eAEClass&, const eAEDesc& item, eAEDesc& value)>;

	eAEClass* class_for(uint32_t descriptorType) const;
	int32_t each_item(const eAEDesc& token, eAEDesc& result, const ItemOperation& operation);

	std::unique_ptr<eAEClass_RukProxy> fProxy;
	std::vector<std::unique_ptr<eAEClass>> fClasses;  // in order of addition
};
