#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bDocumentFile.h"

// The asset manager's assets as a file needs them, looked up in constant
// time: visible and private ones by unique id, and the unique id of each.
struct bDocumentFile::AssetIndex {
	// Found by the text as the record holds it, without a string made
	// for each look-up.
	struct TextHash {
		using is_transparent = void;
		size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
	};
	using ByText = std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>>;

	ByText visible;
	ByText hidden;
	// Each asset's unique id, as the key of its entry above (a map's keys
	// stay in place, and none is ever erased).
	std::unordered_map<int32_t, std::string_view> uniqueOf;
	std::unordered_map<int32_t, int32_t> byShot;  // shot event id -> shot asset id

	// The first asset keeps a unique id the manager holds twice.
	void Add(std::string_view unique, int32_t id, bool isPrivate)
	{
		const auto entry = (isPrivate ? hidden : visible).emplace(unique, id).first;
		uniqueOf.emplace(id, entry->first);
	}

	// Room for this many visible assets in all.
	void Reserve(size_t count)
	{
		visible.reserve(count);
		uniqueOf.reserve(count + hidden.size());
	}
};
