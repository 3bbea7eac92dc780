#pragma once
#include <cstdint>
#include <vector>

#include "clFontManager.h"
#include "clPictureProvider.h"
#include "clVeil.h"
#include "zList.h"
#include "zString.h"

class zRecord;

// A title drawn as the title renderer draws it, every layer at a media
// time, over a clear picture of the given size: 0xAARRGGBB words, row by
// row. Test thread only.
class qoDrawnTitle {
public:
	qoDrawnTitle(const zRecord& description, int32_t width, int32_t height);
	std::vector<uint32_t> At(int64_t time);

private:
	const int32_t fWidth;
	const int32_t fHeight;
	clFontManager fFonts;
	clPathPictureProvider fProvider{zList<const zString*>()};
	clVeil fTitle;
};

// Every 'text' of the title becomes its English text from the language
// files of the resources folder, as loading the title's list does; a key
// without one stays as it is.
void qoLocaliseTitle(zRecord& title, const char* resources);

// Where the light ink of a picture lies (red and green both bright, as in
// a white, grey or yellow text; the titles' backgrounds are dark): its
// bounds, -1 without any, and how many runs of rows hold it (the lines).
struct qoInk {
	int32_t left = -1;
	int32_t top = -1;
	int32_t right = -1;
	int32_t bottom = -1;
	int32_t lines = 0;
};
qoInk qoLightInk(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
