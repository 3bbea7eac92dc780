#pragma once
#include <cstdint>
#include <memory>

// Working entries of one layout: N in place, a heap array only for more,
// so common layouts allocate nothing.
template <class T, int32_t N>
class eWorkArray {
public:
	explicit eWorkArray(int32_t count)
		: fData(count <= N ? fStack : (fHeap = std::make_unique<T[]>(size_t(count))).get())
	{
		for (int32_t i = 0; i < count && count <= N; i++)
			fStack[i] = T();
	}
	eWorkArray(const eWorkArray&) = delete;
	eWorkArray& operator=(const eWorkArray&) = delete;

	T& operator[](int32_t index) { return fData[index]; }

private:
	T fStack[N];
	std::unique_ptr<T[]> fHeap;
	T* fData;
};
