/*
 * Connects cell painters, backgrounds and the names they are created by. The manager keeps a list
 * of named factories and builds a painter or a background from a configuration record on request.
 * eGridDrawBack_Auto ties a background's setup and restore to a scope, so the canvas is restored
 * on every way out of a paint method.
 */
#include "eGridDrawCell.h"

#include <cstring>

#include "eGridDrawCells.h"

int32_t eGridDrawCell::GetMediaRect(const zRect& cell, zRect* out)
{
	if (out == nullptr)
		return -1;
	*out = cell;
	return 0;
}

eGridDrawBack_Auto::eGridDrawBack_Auto(eGridDrawBack* background, const eGridDrawData& data,
	bool selected, int32_t parity, bool active)
	: fBackground(background), fData(data)
{
	if (fBackground != nullptr)
		fState = fBackground->SetupCanvas(fData, selected, parity, active);
}

eGridDrawBack_Auto::~eGridDrawBack_Auto()
{
	// Restores with the very state that SetupCanvas returned. Scopes must nest like the cairo
	// states they save.
	if (fBackground != nullptr)
		fBackground->RestoreCanvas(fData, fState);
}

int32_t eGridDrawBack_Auto::Draw(const zRect& rect)
{
	return fBackground != nullptr ? fBackground->Draw(fData, fState, rect) : -1;
}

void eGridDrawBack_Auto::DEBUG_ChangeColorIDX(int32_t index)
{
	if (fBackground != nullptr)
		fBackground->DEBUG_ChangeColorIDX(fData, fState, index);
}

int32_t eGridDrawCellManager::Register(const char* name, eGridDrawCellFactory factory)
{
	if (name == nullptr || factory == nullptr)
		return -1;
	// An entry holds one factory and leaves the other null, which is how cells and backgrounds
	// share one list.
	fEntries.push_back(Entry{name, factory, nullptr});
	return 0;
}

int32_t eGridDrawCellManager::Register(const char* name, eGridDrawBackFactory factory)
{
	if (name == nullptr || factory == nullptr)
		return -1;
	fEntries.push_back(Entry{name, nullptr, factory});
	return 0;
}

void eGridDrawCellManager::RegisterFrameworkPainters()
{
	Register(kText, &eGridDrawCell_Text::Factory);
	Register(kPict, &eGridDrawCell_Pict::Factory);
	Register(kPictText, &eGridDrawCell_PictText::Factory);
	Register(kAlternating, &eGridDrawBack_Alternating::Factory);
	Register(kPlain, &eGridDrawBack_Plain::Factory);
}

// Searches in order of registration, so the earlier of two entries with the same name wins and a
// later one cannot replace it.
const eGridDrawCellManager::Entry* eGridDrawCellManager::find(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const Entry& entry : fEntries)
		if (entry.name == name)
			return &entry;
	return nullptr;
}

std::unique_ptr<eGridDrawCell> eGridDrawCellManager::NewDrawCell(const char* name,
	const zRecord& configuration, ePurse& purse) const
{
	const Entry* entry = find(name);
	// A name registered for a background gives null here, just like an unknown name, so callers
	// must check the result.
	if (entry == nullptr || entry->cell == nullptr)
		return nullptr;
	return entry->cell(configuration, purse);
}

std::unique_ptr<eGridDrawBack> eGridDrawCellManager::NewDrawBack(const char* name,
	const zRecord& configuration, ePurse& purse) const
{
	const Entry* entry = find(name);
	if (entry == nullptr || entry->back == nullptr)
		return nullptr;
	return entry->back(configuration, purse);
}
