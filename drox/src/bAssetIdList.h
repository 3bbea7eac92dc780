#pragma once
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "bAssetManager.h"
#include "zRecord.h"

// One id list. While it was never filled it stands for every asset. The
// set mirrors the ids for the membership tests that every asset change
// makes on every list.
struct bAssetManager::IdList {
	int32_t listID = 0;       // the list record, whose 'fchg' observers watch
	int32_t filled = 0;       // how many times it was filled
	std::vector<int32_t> ids;
	std::unordered_set<int32_t> members;
	zRecord criteria;         // of the last fill

	void append(int32_t id)
	{
		if (members.insert(id).second)
			ids.push_back(id);
	}
	void remove(int32_t id)
	{
		if (members.erase(id) > 0)
			ids.erase(std::find(ids.begin(), ids.end(), id));
	}
};
