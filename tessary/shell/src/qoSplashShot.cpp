/*
 * Builds the splash shot for a document session and keeps it matched to the frame size.
 * UpdateSplashShot finds or creates the shot's asset and, with the live model locked for writing,
 * lets a temporary SplashMaker fill the two layers. ShowSplashShot switches to the result, and
 * RefreshSplashShot updates and then retakes or shows it when a layer is showing it.
 * fSplashAssetID links them: while it is 0 there is no splash shot, and showing or refreshing does
 * nothing.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoShotFactory.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "zRecord.h"

// The splash shot keeps the program from ever being black: the title
// graphic on the underlay and a picture on the overlay, taken on the
// normal layer when a document opens. Its asset is never saved.

namespace {

constexpr char kSplashTitle[] = "qo_private_splash";
constexpr char kAppIcon[] = "AppIcon128x128.png";
constexpr char kServicePicture[] = "glimova_broadcast_area.png";
constexpr int32_t kSplashPlaceAsSource = 6;
// Compared with a plain "greater than", so a height of 720 already counts as high definition.
constexpr int32_t kHighDefinitionLines = 719;
constexpr zVarID kVarWidth = 'wdth';
constexpr zVarID kVarHeight = 'hght';
constexpr zVarID kVarBorder = 'bord';
constexpr zVarID kVarFontID = 'fnID';
constexpr float kServiceScale = 1.4f;
constexpr float kIconScale = 0.575f;

// High-definition frames use the fonts made for them.
void use_hd_fonts(zRecord* record)
{
	// Appends to what is there: "Sans" becomes "Sans_hd", and a second run over the same record
	// would give "Sans_hd_hd". make_title therefore runs it on a record freshly described from the
	// asset.
	if (record->ExistsID(kVarFontID)) {
		const std::string font = record->AsCString(kVarFontID, "");
		record->SetCString(kVarFontID, (font + "_hd").c_str());
	}
	for (zRecord* child : record->Children())
		use_hd_fonts(child);
}

// The picture file in the resources or their "graphics" folder; empty
// when neither has it.
std::string find_resource(const std::string& resources, const char* name)
{
	namespace fs = std::filesystem;
	// With an error_code, is_regular_file answers false for a missing path instead of throwing.
	std::error_code error;
	// The resources folder itself is tried first, so a file there hides one of the same name in
	// "graphics".
	for (const fs::path& path : { fs::path(resources) / name, fs::path(resources) / "graphics" / name }) {
		if (fs::is_regular_file(path, error))
			return path.string();
	}
	return std::string();
}

// Lives for one Make call and holds the document as a plain pointer; the caller keeps the document
// alive and holds the live model's write lock.
class SplashMaker {
public:
	SplashMaker(qoDocument* document, int32_t title) : fDocument(document), fTitle(title) {}

	void Make(bShotAccessor* shot, const std::string& resources)
	{
		// A service document gets no title graphic. For others, a title that needs no change
		// leaves the picture alone too.
		if (!fDocument->IsServiceDocument() && !make_title(shot))
			return;
		const int32_t picture = picture_asset(resources);
		if (picture != 0)
			place_picture(shot, picture);
	}

private:
	// False when the graphic already fits the frame and nothing is to do.
	bool make_title(bShotAccessor* shot)
	{
		int32_t width = 0;
		int32_t height = 0;
		fDocument->AspectRatioSize(&width, &height);
		// A document of 1920 by 1080 gets a title of 1280 by 720, while one of 480 lines keeps its
		// own size.
		const bool highDefinition = height > kHighDefinitionLines;
		if (highDefinition) {
			width = 1280;
			height = 720;
		}
		bLayerAccessor layer;
		bChannelAccessor channel;
		if (shot->FindUnderlayLayer(&layer, true) != 0)
			return false;
		layer.SetSceneID(fDocument->OneQuadAssetId());
		if (layer.FindChannelA(&channel, true) != 0)
			return false;
		zRecord graphic;
		// Fitting means that the channel already has this title as its source and that the stored
		// graphic carries this width and height; a change of frame size fails the test and the
		// title is made anew.
		if (channel.SourceAsset() == fTitle && channel.GetVeilGraphic(&graphic) == 0
			&& graphic.AsInt32(kVarWidth, 0) == width && graphic.AsInt32(kVarHeight, 0) == height)
			return false;
		bShotModel* live = fDocument->LiveModel();
		live->PrepareAssetRenderer(fTitle, fDocument->AssetManager()->SourceAt(fTitle, 0));
		zRecord title;
		// Without a description the title is left as it is, yet true is returned so that the
		// picture is still placed.
		if (fDocument->AssetManager()->DescribeAssetSource(fTitle, &title, 0, 0) <= 0)
			return true;
		title.SetInt32(kVarWidth, width);
		title.SetInt32(kVarHeight, height);
		if (zRecord* second = title.Child(1); second != nullptr && second->ExistsID(kVarBorder)) {
			zRect border = second->AsRect(kVarBorder, zRect());
			// The border's top is laid out for 480 lines and scaled to the frame: 410 at 480
			// lines, 720 / 480 * 410 = 615 at 720.
			border.top = int32_t(double(height) / 480 * 410);
			second->SetRect(kVarBorder, border);
		}
		if (highDefinition)
			use_hd_fonts(&title);
		channel.Touch();
		channel.SetVeilGraphic(title);
		live->SetChannelSource(fTitle, &channel, kSplashPlaceAsSource);
		return true;
	}

	int32_t picture_asset(const std::string& resources)
	{
		const char* name = fDocument->IsServiceDocument() ? kServicePicture : kAppIcon;
		bAssetManager* assets = fDocument->AssetManager();
		// The file name doubles as the private unique ID, so a picture added once is found here
		// and the resources are not searched again.
		int32_t id = assets->FindPrivateByUniqueId(name);
		if (id != 0)
			return id;
		const std::string path = find_resource(resources, name);
		if (path.empty() || assets->AddPrivateFile(path.c_str(), name, &id, 0) != 0)
			return 0;
		return id;
	}

	void place_picture(bShotAccessor* shot, int32_t picture)
	{
		bLayerAccessor layer;
		bChannelAccessor channel;
		if (shot->FindOverlayLayer(&layer, true) != 0)
			return;
		layer.SetSceneID(fDocument->OneQuadAssetId());
		if (layer.FindChannelA(&channel, true) != 0)
			return;
		roObjectAccessor object;
		// Position and scale are set when the channel has an object to carry them; the picture is
		// put on either way.
		if (channel.GetObjectAccessor(&object) == 0) {
			if (fDocument->IsServiceDocument()) {
				object.SetUserScale(zFloatPoint(kServiceScale, kServiceScale));
			} else {
				object.SetPosition(zFloatPoint(0, -0.1f));
				object.SetUserScale(zFloatPoint(kIconScale, kIconScale));
			}
		}
		fDocument->LiveModel()->SetChannelSource(picture, &channel, kSplashPlaceAsSource);
	}

	qoDocument* fDocument;
	int32_t fTitle;
};

}  // namespace

void qoDocumentSession::UpdateSplashShot(const std::string& resources)
{
	bAssetManager* assets = fDocument->AssetManager();
	bShotModel* live = fDocument->LiveModel();
	const int32_t title = assets->FindPrivateByUniqueId(kSplashTitle);
	if (title == 0)
		return;
	int32_t shotID = 0;
	if (fSplashAssetID != 0) {
		zRecord asset;
		// The asset is known but cannot be read: stop here instead of making a second splash shot.
		if (assets->GetAsset(fSplashAssetID, &asset) != 0)
			return;
		shotID = asset.AsInt32(kKeyShotID, 0);
	} else {
		int32_t assetID = 0;
		qoShotFactory::NewShot(assets, live, &shotID, &assetID, 0, true, true);
		if (assetID == 0)
			return;
		// Remembered so that the next call updates this shot and does not make another.
		fSplashAssetID = assetID;
		zRecord update;
		update.SetBool(kKeyDontSave, true);
		assets->UpdateAsset(assetID, update);
	}
	live->LockWrite();
	bShotAccessor shot(shotID, fDocument->Theater(), roEventAccessor::kLockPerCall, nullptr);
	SplashMaker(fDocument.get(), title).Make(&shot, resources);
	live->UnlockWrite();
}

void qoDocumentSession::ShowSplashShot()
{
	if (fSplashAssetID == 0)
		return;
	fActions->PreviewAsset(fSplashAssetID, 'norm');
	fActions->Switch('norm', false, fDocument->LiveModel()->SmoothTransitionId(), qoActions::kModeSync,
		kSplashTakeMicros);
}

void qoDocumentSession::RefreshSplashShot(const std::string& resources)
{
	zRecord asset;
	if (fSplashAssetID == 0 || fDocument->AssetManager()->GetAsset(fSplashAssetID, &asset) != 0)
		return;
	const int32_t shotID = asset.AsInt32(kKeyShotID, 0);
	bShotModel* live = fDocument->LiveModel();
	if (live->LayerShowingShot(shotID) == 0)
		return;
	bShotAccessor shot(shotID, fDocument->Theater(), roEventAccessor::kLockPerCall, nullptr);
	bLayerAccessor layer;
	bChannelAccessor channel;
	// Which source the underlay had must be read before UpdateSplashShot, which may replace it.
	int32_t shown = 0;
	if (shot.FindUnderlayLayer(&layer, true) == 0 && layer.FindChannelA(&channel, true) == 0)
		shown = channel.SourceAsset();
	UpdateSplashShot(resources);
	// If the underlay already had the title, retaking the asset is enough to bring in the changes;
	// otherwise the shot is previewed and switched to afresh.
	if (shown == fDocument->AssetManager()->FindPrivateByUniqueId(kSplashTitle))
		fActions->RetakeAsset(fSplashAssetID);
	else
		ShowSplashShot();
}
