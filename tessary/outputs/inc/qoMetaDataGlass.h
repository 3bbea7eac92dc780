#pragma once
#include <cstdint>

#include "eDialogGlass.h"
#include "zRecord.h"

class qoServiceAccount;

// The controller of the recording metadata dialog ("glimova_recording_
// meta_data_dialog.xml", a window-modal custom dialog): before a
// recording goes to the streaming service the operator gives its title,
// description, tags and whether it is private. Title and tags are
// required. The result carries 'bttn' 1 and a copy of the metadata as its
// last child, or 'bttn' 2 and no child when cancelled.
//
// Views: "meta_data_title", "meta_data_description", "meta_data_tags"
// and the check box "meta_data_private".
//
// Main thread, as the dialog window's sash is.
class qoMetaDataGlass : public eDialogGlass {
public:
	// metadata ("title", "description", "tags", bool "private"; any may be
	// missing) is copied. The account is not used by the dialog.
	qoMetaDataGlass(ePurse& purse, int32_t ownerID, qoServiceAccount* account, const zRecord& metadata);

	// Whether a field's text counts as filled: it holds a character other
	// than the blank and the 31 punctuation marks people type as fillers.
	// Null is empty.
	static bool IsFilled(const char* text);

	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	zRecord* BuildResultRecord() override;

private:
	void check_and_close();
	void toggle_private();

	bool fCancelled = false;
	zRecord fMetaData;
};
