// The shot editor's checkerboard: the overlay layer of every document's
// editor shows the checkerboard picture, shown or hidden by the
// preference.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "qoAppTestKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "zRecord.h"

namespace {

using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

// What the editor's overlay layer shows.
struct Overlay {
	bool visible = false;
	int32_t asset = 0;
	int32_t width = 0;
	int32_t height = 0;
};

Overlay overlay_of(qoDocumentSession& session)
{
	Overlay seen;
	qoEditorModel* editor = session.EditorModel();
	editor->LockWrite();
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (editor->GetEditedOverlayLayer(&layer) == 0) {
		seen.visible = !layer.IsInvisible();
		if (layer.FindChannelA(&channel, false) == 0) {
			seen.asset = channel.SourceAsset();
			editor->ChannelMediaSize(&channel, &seen.width, &seen.height);
		}
	}
	editor->UnlockWrite();
	return seen;
}

// Whether the picture is a board of squares of two tones: every square of
// the side given holds one tone, and squares next to each other differ.
bool is_checkerboard(const QImage& picture, int side)
{
	if (picture.isNull() || picture.width() < 2 * side || picture.height() < 2 * side)
		return false;
	const QRgb tones[2] = {picture.pixel(0, 0), picture.pixel(side, 0)};
	if (tones[0] == tones[1])
		return false;
	for (int y = 0; y < picture.height(); ++y)
		for (int x = 0; x < picture.width(); ++x)
			if (picture.pixel(x, y) != tones[(x / side + y / side) % 2])
				return false;
	return true;
}

TEST(EditorCheckerboard, TheOverlayShowsTheCheckerboardPicture)
{
	FolderTree tree;
	TestApp app(tree);
	std::vector<Overlay> seen;
	std::string url;
	int32_t picture = 0;
	app.fScenario = [&](TestApp& self) {
		ASSERT_EQ(self.SessionCount(), 1u) << "the first launch's document";
		qoDocumentSession* session = nullptr;
		self.SessionAt(0, &session);
		bAssetManager* assets = session->Document()->AssetManager();
		picture = assets->FindPrivateByUniqueId(qoApp::kCheckerboardAsset);
		zRecord asset;
		if (assets->GetAsset(picture, &asset) == 0)
			url = asset.AsCString(kKeyUrl, "");
		seen.push_back(overlay_of(*session));
		bPrefsSection general;
		for (const bool on : {false, true}) {
			self.PrefsGeneral(general);
			general.SetBackgroundCheckerboard(on);
			self.PrefsChanged();
			seen.push_back(overlay_of(*session));
		}
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	ASSERT_NE(picture, 0) << "no checkerboard asset";
	EXPECT_TRUE(is_checkerboard(QImage(QString::fromStdString(url)), 16)) << url;
	ASSERT_EQ(seen.size(), 3u);
	for (size_t i = 0; i < seen.size(); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(seen[i].asset, picture) << "the overlay shows the checkerboard";
		EXPECT_EQ(seen[i].width, 128);
		EXPECT_EQ(seen[i].height, 128);
	}
	EXPECT_TRUE(seen[0].visible) << "on by default";
	EXPECT_FALSE(seen[1].visible);
	EXPECT_TRUE(seen[2].visible);
}

}  // namespace
