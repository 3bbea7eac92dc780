#pragma once
#include <cstdint>

#include "qoAssetGridSource.h"

class qoDocument;

// The data source of the shots panel's grid: the shot assets of one layer
// ('text', 'over', 'norm', 'undr' or 'audi') in an order the operator sets
// by dragging, kept per layer in a sort key of each asset. Files dropped
// on the grid become new shots of that layer where they were dropped; a
// shot dragged within the grid moves. Main thread only; the document must
// outlive the source.
class qomShotGridSource : public qoAssetGridSource {
public:
	static constexpr uint32_t kDefaultLayer = 'norm';

	qomShotGridSource(qoDocument* document, ePurse& purse, qoAssetIconService* icons);

	void SetLayer(uint32_t code) { fLayer = code; }
	uint32_t GetLayer() const { return fLayer; }

	// The asset key holding a shot's place in the layer's grid ('vsNm' for
	// an unknown code), and the layer kind shots made for it get.
	static zVarID SortKeyForLayer(uint32_t code);
	static int32_t LayerKindForCode(uint32_t code);

	void SortList() override;
	int32_t Drag_Drop(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		int32_t viewInfo) override;
	int32_t Cursor_GetContextMenu(zRecord* menu) override;

private:
	int32_t make_shots(const zRecord& drag);

	qoDocument* const fDocument;
	uint32_t fLayer = kDefaultLayer;
};
