#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bShotAccessors.h"
#include "qoSessionGlass.h"
#include "xRef.h"
#include "zString.h"

class bAssetList;
class ewGridFlow_XI;
class qoAssetGridGlass;
class qoAssetGridSource;
class qoDisplayGlass;

// One camera preview of the camera selector: a private shot of the
// session's editor model showing the camera on its overlay layer and,
// on its underlay layer, a private title naming it (text 1) with an
// optional number (text 2). The title asset goes with the preview.
class qoxLivePreview {
public:
	// The title graphic every preview starts from.
	static const char* const kTitleTemplate;
	// The template as a title graphic record, its font family resolved to
	// the installed one fontconfig matches: 0, or the parser's failure.
	static int32_t ParseTitleTemplate(zRecord* out);

	qoxLivePreview(qoDocumentSession* session, std::string viewName, int32_t index);
	~qoxLivePreview();
	qoxLivePreview(const qoxLivePreview&) = delete;
	qoxLivePreview& operator=(const qoxLivePreview&) = delete;

	// The private shot, and a display on the preview's view when the view
	// can show one (the glass embeds it). Needs the owner's write lock.
	void AttachView(qoSessionGlass* owner, const zRecord& media);
	void SetCamera(int32_t assetID);
	void UpdateTitle(int32_t number);
	zString CameraName() const;
	void RenameCamera(const char* name);
	void RemoveTitle();
	void ForgetDisplay() { fDisplay = nullptr; }

	const std::string& ViewName() const { return fViewName; }
	int32_t CameraId() const { return fCamera; }
	int32_t TitleId() const { return fTitle; }
	// The title's text of that id ("" without one).
	std::string TitleText(int32_t textID);

private:
	bool title_channel(bChannelAccessor* channel, bool create);

	qoDocumentSession* const fSession;
	const std::string fViewName;
	const int32_t fIndex;
	qoDisplayGlass* fDisplay = nullptr;  // the sash's
	int32_t fCamera = 0;
	int32_t fTitle = 0;
	bShotAccessor fShot;
	bool fHasShot = false;
};

// The camera selector and the media selector: six camera previews
// ("qox_live_a" to "qox_live_f"), whose areas show only with a camera,
// commands to rename a camera or number its preview, and a thumbnail
// grid of the document's media ("qox_media_gridflow" and its search
// field, filter popup, size buttons and help area). Each window has only
// the views of its own description; a missing view is passed over.
// Main thread.
class qoxAliasSelectorGlass : public qoSessionGlass {
public:
	static constexpr int32_t kPreviews = 6;
	static constexpr uint32_t kWindowClass = 'qoxW';

	explicit qoxAliasSelectorGlass(ePurse& purse, qoDocumentSession* session);
	~qoxAliasSelectorGlass() override;

	qoxLivePreview* Preview(int32_t index) const;
	// The media grid's glass (the sash's) and source; null without the grid.
	qoAssetGridGlass* MediaGrid() const { return fMediaGrid; }
	qoAssetGridSource* MediaSource() const { return fMediaSource.get(); }
	// The media filter's presets over the editor's base criteria.
	void SetMediaCriteria();

	void GetWindowInformation(zRecord& info) override;
	void WindowShown(bool shown) override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	void WindowModalRequest_Response(int32_t question, int32_t button, const char* text) override;

private:
	void refresh_cameras();
	int32_t camera_list(int32_t* ids, int32_t max);
	void create_media_grid();
	void stop_observing();

	std::array<std::unique_ptr<qoxLivePreview>, kPreviews> fPreviews;
	qoAssetGridGlass* fMediaGrid = nullptr;  // embedded; the sash owns it
	bAssetList* fMediaList = nullptr;         // one reference
	std::unique_ptr<qoAssetGridSource> fMediaSource;
	xRef<ewGridFlow_XI> fMediaFlow;
	int32_t fObserverID = 0;  // the sash's while the list is observed
	int32_t fRenameIndex = -1;
	bool fShown = false;
};
