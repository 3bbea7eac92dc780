#pragma once
#include <QImage>

struct ePurse;

// The application bundle's PNG of that name as a QImage (premultiplied
// ARGB, a copy of its own); a null image when it does not load.
QImage eBundleImage_qt(ePurse* purse, const char* name);
