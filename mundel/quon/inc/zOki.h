#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Methods of zOki::Compare and zOki::Search.
constexpr int32_t kOkiWholeKey = 0;          // what zBonsai::Add compares with
constexpr int32_t kOkiPartialKey = 'part';   // the leading key alone
constexpr int32_t kOkiSearchByKey = 'byky';

// A key descriptor: how a zBonsai orders, sizes and prints its entries.
// The tree owns its descriptor. Entries are plain bytes; a descriptor of
// variable-size entries must not assume they are aligned.
class zOki {
public:
	virtual ~zOki() = default;

	// Negative, 0 or positive as a orders before, equal to or after b.
	virtual int32_t Compare(const void* a, const void* b, int32_t method) = 0;
	virtual bool SupportsPartialKey() { return false; }
	virtual bool IsStaticSize() = 0;
	// A static descriptor answers for a null entry too.
	virtual uint16_t EntrySize(const void* entry) = 0;
	// Whether an entry satisfies a free-form search (zBonsai::Search).
	virtual bool Search(int32_t, const void*, const void*) { return false; }
	virtual void Print(int32_t, void*) {}

	// Blanks to indent a printed line by level (two per level, at most 127).
	static const char* PrintIndent(int32_t level);
};

// The entry of zOki_idt: a key followed by its value.
template <class V, class K>
struct zOkiEntry {
	K key;
	V value;
};

namespace zOkiDetail {

template <class T>
T read_field(const void* entry, size_t offset)
{
	T value;
	std::memcpy(&value, static_cast<const uint8_t*>(entry) + offset, sizeof(T));
	return value;
}

template <class T>
int32_t order(const T& a, const T& b)
{
	const auto c = std::compare_three_way{}(a, b);
	return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace zOkiDetail

// Entries of one size, a zOkiEntry<V, K>, ordered by key alone.
// Search with kOkiSearchByKey finds the entry whose key equals the K that
// data points to.
template <class V, class K>
class zOki_idt : public zOki {
public:
	using Entry = zOkiEntry<V, K>;

	int32_t Compare(const void* a, const void* b, int32_t) override
	{
		return compare_keys(a, b);
	}
	bool IsStaticSize() override { return true; }
	uint16_t EntrySize(const void*) override { return sizeof(Entry); }
	bool Search(int32_t method, const void* data, const void* entry) override
	{
		return method == kOkiSearchByKey && data != nullptr &&
			zOkiDetail::read_field<K>(data, 0) == key_of(entry);
	}

protected:
	static K key_of(const void* entry) { return zOkiDetail::read_field<K>(entry, offsetof(Entry, key)); }
	static V value_of(const void* entry) { return zOkiDetail::read_field<V>(entry, offsetof(Entry, value)); }
	static int32_t compare_keys(const void* a, const void* b)
	{
		return zOkiDetail::order(key_of(a), key_of(b));
	}
};

// As zOki_idt, ordered by key and then by value, so one key may hold many
// values; kOkiPartialKey compares the keys alone.
template <class V, class K>
class zOki_idt_keyval : public zOki_idt<V, K> {
public:
	using Base = zOki_idt<V, K>;

	int32_t Compare(const void* a, const void* b, int32_t method) override
	{
		const int32_t byKey = Base::compare_keys(a, b);
		if (byKey != 0 || method == kOkiPartialKey)
			return byKey;
		return zOkiDetail::order(Base::value_of(a), Base::value_of(b));
	}
	bool SupportsPartialKey() override { return true; }
};
