#pragma once
#include <utility>

// Holds one reference to a counted object: anything with AddRef and
// Release, so both zRefCount objects and interfaces. The reference goes
// back when the holder goes, on every path; a copy takes a reference of
// its own, a move hands the one it has over.
//
//	roXIDisplay* display = nullptr;
//	if (int32_t err = view->QueryInterface("roXIDisplay", (void**)&display); err < 0)
//		return err;
//	xRef<roXIDisplay> hold(display);  // adopts the reference QueryInterface took
//
// New code holds references with it rather than pairing AddRef and Release
// by hand. A holder is no safer than a raw pointer across threads: share
// the object, not the holder.
template <class T>
class xRef {
public:
	xRef() = default;
	explicit xRef(T* adopted) : fObject(adopted) {}  // takes over the caller's reference
	xRef(const xRef& other) : fObject(other.fObject) { add_ref(); }
	xRef(xRef&& other) noexcept : fObject(std::exchange(other.fObject, nullptr)) {}
	xRef& operator=(xRef other) noexcept
	{
		std::swap(fObject, other.fObject);
		return *this;
	}
	~xRef() { release(); }

	// A holder with a reference of its own to an object someone else holds.
	static xRef Retain(T* object)
	{
		xRef hold(object);
		hold.add_ref();
		return hold;
	}

	T* Get() const { return fObject; }
	T* operator->() const { return fObject; }
	T& operator*() const { return *fObject; }
	explicit operator bool() const { return fObject != nullptr; }

	// Releases what is held and takes over the caller's reference to adopted.
	void Reset(T* adopted = nullptr) { xRef(adopted).Swap(*this); }
	// Hands the reference to the caller, who must Release it.
	[[nodiscard]] T* Detach() { return std::exchange(fObject, nullptr); }
	// Releases what is held and gives the slot to a call that hands out a
	// reference through an out parameter.
	T** Out()
	{
		Reset();
		return &fObject;
	}
	void Swap(xRef& other) noexcept { std::swap(fObject, other.fObject); }

private:
	void add_ref()
	{
		if (fObject != nullptr)
			fObject->AddRef();
	}
	void release()
	{
		if (fObject != nullptr)
			std::exchange(fObject, nullptr)->Release();
	}

	T* fObject = nullptr;
};
