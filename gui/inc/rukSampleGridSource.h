#pragma once
#include <cstdint>
#include <memory>

#include "eGridDataSource.h"
#include "zString.h"

struct ePurse;

// A sample grid source over a list of file names: two columns (column 1
// the file path, column 0 the text "I:<row>,<column>"), the two sample
// pictures of the resource folder taking turns by row, and a selection
// that posts a copy of a notification record to an observer on every
// change. Its locks only count. Main thread.
class rukSampleGridSource : public eGridDataSource {
public:
	static constexpr int32_t kColumnCount = 2;
	static constexpr int32_t kPictureCount = 2;
	static const char* const kPictureNames[kPictureCount];
	static constexpr uint32_t kMarkColor = 0xffff0000;  // opaque red, one native word
	static constexpr int32_t kMarkFirst = 5;            // rows and columns 5 to 9
	static constexpr int32_t kMarkLast = 9;

	// A picture that cannot be found or read stays missing.
	rukSampleGridSource(ePurse& purse, int32_t observerID, const zRecord& notification);
	~rukSampleGridSource() override;

	void AddFile(const char* path);
	void MakeEmpty();
	// Whether the drag carries files.
	virtual bool AcceptDrag(const zRecord* drag);
	int32_t LockDepth() const { return fLockDepth; }

	void LockRead() override { fLockDepth++; }
	void UnlockRead() override { fLockDepth--; }
	void LockWrite() override { fLockDepth++; }
	void UnlockWrite() override { fLockDepth--; }
	int32_t RowCount() override;
	int32_t ColCount() override { return kColumnCount; }

	int32_t Cursor_Set(int32_t row, int32_t column) override;
	int32_t Cursor_Get(int32_t* row, int32_t* column) override;
	int32_t Cursor_Next(uint32_t direction) override;
	// 'samp' gives "sample_text"; the default is not used.
	const char* Cursor_GetString(uint32_t dataID, const char* defaultText) override;
	clPicture* Cursor_GetPictureBegin(uint32_t dataID, clPicture* defaultPicture, void** token) override;

	void Select_Row(int32_t row, bool selected) override;  // nothing for a row that does not exist
	void Select_DeselectAll() override;
	bool Select_IsRow(int32_t row) override;

	// Puts the red mark on a picture, clipped to its size.
	static void MarkPicture(clPicture& picture);

private:
	zRecord* row_record(int32_t row) const;
	void post_notification();

	int32_t fLockDepth = 0;
	int32_t fRow = 0;
	int32_t fColumn = 0;
	zString fText;
	bool fCursorValid = false;
	ePurse& fPurse;
	std::unique_ptr<clPicture> fPictures[kPictureCount];  // entries null when missing
	int32_t fObserverID;
	std::unique_ptr<zRecord> fNotification;
	std::unique_ptr<zRecord> fRows;
};
