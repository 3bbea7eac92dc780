#pragma once
#include <cairo.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "eGridDataSource.h"
#include "zColor.h"

class clPicture;

// Fonts pinned to DejaVu for every test of the program (see the .cpp).
void ePinTestFonts();

// A Cairo ARGB image the test draws into.
class eTestImage {
public:
	eTestImage(int32_t width, int32_t height);
	~eTestImage();
	eTestImage(const eTestImage&) = delete;
	eTestImage& operator=(const eTestImage&) = delete;

	cairo_t* Context() const { return fContext; }
	cairo_surface_t* Surface() const { return fSurface; }
	void Fill(const zColor& color);
	zColor Pixel(int32_t x, int32_t y);  // unpremultiplied
	// The leftmost column holding, between rows top and bottom, a pixel
	// that differs from the background; -1 when none.
	int32_t FirstInkColumn(int32_t top, int32_t bottom, const zColor& background);
	bool SamePixels(eTestImage& other);
	bool WritePNG(const std::string& path);

private:
	cairo_surface_t* fSurface;
	cairo_t* fContext;
};

// A grid source of text rows (data 'text' and 'name'), one picture for
// every cell and for 'samp', and a set of selected rows. Locks count.
class eTestGridSource : public eGridDataSource {
public:
	std::vector<std::string> rows;
	std::set<int32_t> selected;
	clPicture* picture = nullptr;  // borrowed
	int32_t columns = 1;
	int32_t locks = 0;
	int32_t pictureBegins = 0;
	int32_t pictureEnds = 0;
	int32_t cursorSets = 0;

	void LockRead() override { locks++; }
	void UnlockRead() override { locks--; }
	void LockWrite() override { locks++; }
	void UnlockWrite() override { locks--; }
	int32_t RowCount() override { return int32_t(rows.size()); }
	int32_t ColCount() override { return columns; }
	void Select_DeselectAll() override { selected.clear(); }
	void Select_Row(int32_t row, bool on) override
	{
		if (on)
			selected.insert(row);
		else
			selected.erase(row);
	}
	bool Select_IsRow(int32_t row) override { return selected.count(row) != 0; }
	int32_t Cursor_Set(int32_t row, int32_t column) override
	{
		cursorSets++;
		if (row < 0 || row >= RowCount() || column < 0 || column >= columns)
			return -1;
		fRow = row;
		fColumn = column;
		return 0;
	}
	int32_t Cursor_Get(int32_t* row, int32_t* column) override
	{
		*row = fRow;
		*column = fColumn;
		return 0;
	}
	int32_t Cursor_Next(uint32_t direction) override
	{
		return Do_CursorNext(direction, &fRow, &fColumn, RowCount(), columns);
	}
	const char* Cursor_GetString(uint32_t dataID, const char* defaultText) override
	{
		if (dataID != 'text' && dataID != 'name')
			return defaultText;
		return fRow < RowCount() ? rows[size_t(fRow)].c_str() : defaultText;
	}
	clPicture* Cursor_GetPictureBegin(uint32_t, clPicture*, void**) override
	{
		pictureBegins++;
		return picture;
	}
	void Cursor_GetPictureEnd(void*) override { pictureEnds++; }
	void SetDragOver(const zPoint& point)
	{
		fDragPoint = point;
		fDragOver = true;
	}

private:
	int32_t fRow = 0;
	int32_t fColumn = 0;
};
