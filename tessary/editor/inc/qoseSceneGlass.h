#pragma once
#include <cstdint>

#include "qosePanelGlass.h"
#include "qosePanelGrid.h"

// The shot editor's scene panel, for the main layer: a grid of scenes,
// where the pick becomes the layer's scene and prepares the channels it
// needs, and a grid of channel media, where the pick becomes the source of
// the channel chosen with the A, B and C buttons. Window information:
// "scene_asset_icon_scale" (the media grid's icon scale) and
// "scene_split_bar" (the splitter's 'valu').
//
// The asset table's notes are shared: the panel answers false to them.
// GUI thread only.
class qoseSceneGlass : public qosePanelGlass {
public:
	static constexpr int32_t kMaxInputs = 3;  // channels A to C

	qoseSceneGlass(ePurse& purse, qosePanelHost* host);
	~qoseSceneGlass() override;

	// A scene asset's input count for the editor: 0 to 3.
	static int32_t EditorInputCount(int32_t inputs);

	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	void Prefs_Changed(zRecord& prefs) override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;
	void DataToScreen() override;
	void ScreenToData() override;

	int32_t SelectedChannel() const { return fChosen; }  // 1 to 3
	qosePanelGrid& SceneGrid() { return fScenes; }
	qosePanelGrid& MediaGrid() { return fMedia; }
	// The scene grid's pick to the main layer.
	void SceneChosen();

private:
	bool scene_selected(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool media_selected(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool media_filter_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void prepare_channels_locked(bLayerAccessor* layer, int32_t sceneID);
	int32_t apply_media(int32_t channelNumber);
	void update_remove_button();
	void remove_selected();
	void set_scene_criteria();

	qosePanelGrid fMedia;
	int32_t fChosen = 1;
	qosePanelGrid fScenes;
	int32_t fSplitBar = 0;
};
