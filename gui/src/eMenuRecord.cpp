/*
 * Reads and writes menu properties held in fRecord, both for the menu itself and for its items,
 * which are the record's direct children. The Item_ calls go through item(), which turns an index
 * into a child record or null, so readers hand back the caller's default and setters do nothing
 * when the index is out of range. Nothing is cached here: a change made through a returned zRecord
 * shows in the next read.
 */
#include "eMenuRecord.h"

#include <cstring>

#include "eRukVocabulary.h"
#include "zRecord.h"

namespace {

constexpr zVarID kMenuTitle = 'titl';
constexpr zVarID kFontStyle = 'FSty';

}  // namespace

bool eMenuRecord::IsChecked(bool def) const
{
	return fRecord.AsBool(kRukChecked, def);
}

bool eMenuRecord::IsDimmed(bool def) const
{
	return fRecord.AsBool(kRukDimmed, def);
}

void eMenuRecord::SetChecked(bool checked)
{
	fRecord.SetBool(kRukChecked, checked);
}

void eMenuRecord::SetDimmed(bool dimmed)
{
	fRecord.SetBool(kRukDimmed, dimmed);
}

void eMenuRecord::SetTitle(const char* title)
{
	fRecord.SetCString(kMenuTitle, title);
}

const char* eMenuRecord::Title(const char* def) const
{
	return fRecord.AsCString(kMenuTitle, def);
}

const char* eMenuRecord::Name(const char* def) const
{
	return fRecord.AsCString(kRukName, def);
}

const char* eMenuRecord::Command(const char* def) const
{
	return fRecord.AsCString(kRukCommand, def);
}

// The sign is tested before the cast, because -1 as uint32_t would become 4294967295. The pointer
// is borrowed from fRecord.
zRecord* eMenuRecord::item(int32_t index) const
{
	return index >= 0 && index < fRecord.ChildCount() ? fRecord.Child(uint32_t(index)) : nullptr;
}

// The template is copied first so that the arguments win over it: title and checked replace the
// template's values, while a null command leaves the template's command in place. A null title
// adds nothing and returns null. The returned record is already a child of fRecord, so the caller
// may fill it further but must not delete it.
zRecord* eMenuRecord::Item_Add(const char* title, bool checked, const char* command, const zRecord* templ,
	int32_t position)
{
	if (title == nullptr)
		return nullptr;
	auto* added = new zRecord();
	if (templ != nullptr)
		added->Copy(*templ, true, false);
	added->SetCString(kMenuTitle, title);
	if (command != nullptr)
		added->SetCString(kRukCommand, command);
	added->SetBool(kRukChecked, checked);
	fRecord.AddChild(added, position);
	return added;
}

const char* eMenuRecord::Item_Title(int32_t index, const char* def) const
{
	const zRecord* found = item(index);
	return found != nullptr ? found->AsCString(kMenuTitle, def) : def;
}

const char* eMenuRecord::Item_Name(int32_t index, const char* def) const
{
	const zRecord* found = item(index);
	return found != nullptr ? found->AsCString(kRukName, def) : def;
}

const char* eMenuRecord::Item_Command(int32_t index, const char* def) const
{
	const zRecord* found = item(index);
	return found != nullptr ? found->AsCString(kRukCommand, def) : def;
}

void eMenuRecord::Item_SetName(int32_t index, const char* name)
{
	if (zRecord* found = item(index); found != nullptr)
		found->SetCString(kRukName, name);
}

bool eMenuRecord::Item_Checked(int32_t index, bool def) const
{
	const zRecord* found = item(index);
	return found != nullptr ? found->AsBool(kRukChecked, def) : def;
}

bool eMenuRecord::Item_Dimmed(int32_t index, bool def) const
{
	const zRecord* found = item(index);
	return found != nullptr ? found->AsBool(kRukDimmed, def) : def;
}

void eMenuRecord::Item_SetChecked(int32_t index, bool checked)
{
	if (zRecord* found = item(index); found != nullptr)
		found->SetBool(kRukChecked, checked);
}

void eMenuRecord::Item_SetDimmed(int32_t index, bool dimmed)
{
	if (zRecord* found = item(index); found != nullptr)
		found->SetBool(kRukDimmed, dimmed);
}

// A 'b' anywhere in the style text counts, so "ib" is bold. The default covers only a missing
// item; an item without a style is plainly not bold and gives false.
bool eMenuRecord::Item_Bold(int32_t index, bool def) const
{
	const zRecord* found = item(index);
	if (found == nullptr)
		return def;
	const char* style = found->AsCString(kFontStyle, nullptr);
	return style != nullptr && std::strchr(style, 'b') != nullptr;
}

void eMenuRecord::Item_SetBold(int32_t index, bool bold)
{
	zRecord* found = item(index);
	if (found == nullptr)
		return;
	// The style text is set or removed as a whole, not edited letter by letter.
	if (bold)
		found->SetCString(kFontStyle, "b");
	else
		found->RemoveID(kFontStyle);
}
