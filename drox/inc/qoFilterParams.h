#pragma once

class bAssetManager;
class zRecord;

// Image parameters of a filter list ('imag' parameters of every filter
// child) between the asset ids a running document uses and the unique
// ids its file holds. The codes 0 to 3 (none, image A, image B, the
// shading image) are choices, not assets, and stay as they are. The caller
// owns the list; the asset manager is only read.

// An id naming an asset becomes that asset's unique id, as text.
void filter_params_to_names(zRecord& filterList, bAssetManager& assets);
// A text naming an asset's unique id becomes that asset's id; other texts
// stay.
void filter_params_to_ids(zRecord& filterList, bAssetManager& assets);
