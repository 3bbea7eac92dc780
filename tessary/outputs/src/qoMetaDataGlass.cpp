/*
 * Runs the dialog that edits a recording's title, description, tags and private flag on its own
 * copy of the metadata record. The copy fills the views in InstallHandlers, and the views are read
 * back into it only when the result record is built. OK closes the window once both title and tags
 * hold real text, and otherwise an alert names what is missing. Cancel leaves a mark that keeps
 * the metadata out of the result.
 */
#include "qoMetaDataGlass.h"

#include <cstring>

#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"

namespace {

constexpr const char* kTitleView = "meta_data_title";
constexpr const char* kDescriptionView = "meta_data_description";
constexpr const char* kTagsView = "meta_data_tags";
constexpr const char* kPrivateView = "meta_data_private";
constexpr const char* kTitle = "title";
constexpr const char* kDescription = "description";
constexpr const char* kTags = "tags";
constexpr const char* kPrivate = "private";

// The characters that do not fill a field: the blank, the double quote
// and the 30 other marks.
constexpr const char kFillers[] = " \";:'<>,.?/{}[]|\\-_=+)(*&^%$#@!~";
// sizeof counts the closing zero too, so 33 - 1 gives 32; adding or dropping a mark by accident
// stops the build.
static_assert(sizeof(kFillers) - 1 == 32);

bool is(const char* command, const char* wanted)
{
	return std::strcmp(command, wanted) == 0;
}

const struct {
	const char* view;
	const char* field;
} kTextFields[] = {{kTitleView, kTitle}, {kDescriptionView, kDescription}, {kTagsView, kTags}};

}  // namespace

qoMetaDataGlass::qoMetaDataGlass(ePurse& purse, int32_t ownerID, qoServiceAccount*, const zRecord& metadata)
	: eDialogGlass(purse, ownerID), fMetaData(metadata)
{
}

// Looks for the first character outside kFillers: "-- !" gives false, "#1" gives true at the 1.
// Null and empty text give false.
bool qoMetaDataGlass::IsFilled(const char* text)
{
	for (const char* c = text; c != nullptr && *c != '\0'; c++) {
		if (std::strchr(kFillers, *c) == nullptr)
			return true;
	}
	return false;
}

void qoMetaDataGlass::InstallHandlers()
{
	LockWrite();
	for (const auto& f : kTextFields) {
		const char* text = fMetaData.AsCString(f.field, nullptr);
		eView* view = ViewFindByName(f.view);
		if (text != nullptr && view != nullptr)
			view->SetCString(kRukText, text, kNotifyNever);
	}
	// Only true is written, so a false or absent flag leaves the box as it was.
	if (eView* box = ViewFindByName(kPrivateView); box != nullptr && fMetaData.AsBool(kPrivate, false))
		box->SetBool(kRukValue, true, kNotifyNever);
	UnlockWrite();
}

bool qoMetaDataGlass::HandleCommand(const char* command)
{
	if (is(command, "cmd_cancel")) {
		// Set before the close is triggered, because BuildResultRecord decides by this flag.
		fCancelled = true;
		TriggerCloseWindow();
	} else if (is(command, "cmd_ok")) {
		check_and_close();
	} else if (is(command, "cmd_meta_data_toggle_private_recording")) {
		toggle_private();
	} else {
		return false;
	}
	return true;
}

zRecord* qoMetaDataGlass::BuildResultRecord()
{
	zRecord* result = eDialogGlass::BuildResultRecord();
	if (fCancelled) {
		result->SetInt32(kRukButton, eDialogOptions::kButtonSecond);
		return result;
	}
	LockRead();
	for (const auto& f : kTextFields) {
		eView* view = ViewFindByName(f.view);
		// A view that is not found stores empty text, which replaces the value the record came
		// with.
		fMetaData.SetCString(f.field, view != nullptr ? view->AsCString(kRukText, "") : "");
	}
	eView* box = ViewFindByName(kPrivateView);
	fMetaData.SetBool(kPrivate, box != nullptr && box->AsBool(kRukValue, false));
	UnlockRead();
	result->SetInt32(kRukButton, eDialogOptions::kButtonFirst);
	// The result gets a record of its own, apart from fMetaData.
	result->AddChild(new zRecord(fMetaData));
	return result;
}

void qoMetaDataGlass::check_and_close()
{
	LockRead();
	eView* title = ViewFindByName(kTitleView);
	eView* tags = ViewFindByName(kTagsView);
	const bool hasTitle = title != nullptr && IsFilled(title->AsCString(kRukText, nullptr));
	const bool hasTags = tags != nullptr && IsFilled(tags->AsCString(kRukText, nullptr));
	UnlockRead();
	if (hasTitle && hasTags) {
		TriggerCloseWindow();
		return;
	}
	// Both missing is tested first; after that, a title that is present means the tags are at
	// fault.
	const char* key = !hasTitle && !hasTags ? "meta_data_title_and_tags_required"
		: !hasTitle                          ? "meta_data_title_required"
											 : "meta_data_tags_required";
	bGuiHooks& texts = bGuiHooks::Current();
	eDialogOptions options(0, texts.Lookup(key), texts.Lookup("meta_data_required_message"));
	WindowModalAlert(options);
}

void qoMetaDataGlass::toggle_private()
{
	// One write lock spans the read and the write of the box, so the toggle is a single step.
	LockWrite();
	if (eView* box = ViewFindByName(kPrivateView))
		box->SetBool(kRukValue, !box->AsBool(kRukValue, false), kNotifyAlways);
	UnlockWrite();
}
