/*
 * Edits a title of up to three lines: its text, fonts, colours, justification and background, and
 * the template it is styled after. The edits share one path: get_title copies the selected
 * channel's title into a record, a line or the background is changed in that record, store_title
 * puts it back, and a commit follows. get_title may first make a title from the first template, so
 * even showing the panel can change the document. Lines count from 1 in commands and records,
 * while the ID arrays are indexed by line - 1. The template grid has to exist before the window's
 * settings or selection can act on it, so those calls test for it.
 */
#include "qoseTextGlass.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "clTovar.h"
#include "clVeilRecord.h"
#include "eChooseFont.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoPrefs.h"
#include "qoShotFactory.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr int32_t kLines = 3;
constexpr const char* kIconScaleName = "template_asset_icon_scale";
constexpr const char* kAlphaView = "qose_veil_bg_alpha";
constexpr const char* kGridView = "qose_text_tmpl_gridflow";
constexpr const char* kBackgroundCommand = "cmd_qose_veil_color_bg";
constexpr int32_t kFontPanelHideMs = 100;
const zColor kOpaqueBlack(0, 0, 0, 255);

// "cmd_text_<n>_<rest>": the line and the rest; 0 for other commands.
int32_t line_command(const char* command, const char** rest)
{
	int line = 0;
	int used = 0;
	if (std::sscanf(command, "cmd_text_%1d_%n", &line, &used) != 1 || used == 0 || line < 1 || line > kLines)
		return 0;
	*rest = command + used;
	return line;
}

// The justifications a line offers, in the order of its pop-up's items.
struct Justification {
	const char* command;  // after "cmd_text_<n>_"
	const char* title;    // the item's localisation key
	const char* letters;  // as the title stores them
};
constexpr Justification kJustifications[] = {
	{ "just_left", "qose_just_left", "lv" },
	{ "just_center", "qose_just_center", "hv" },
	{ "just_right", "qose_just_right", "rv" },
};

// The item a justification pop-up selects for the title's letters: the
// first letter names it, and any other (a line that only centres
// vertically) shows as left.
int32_t justification_index(const char* letters)
{
	const int32_t count = int32_t(std::size(kJustifications));
	// Letters "rv" give 2, while "v", an empty text and null all end at 0.
	for (int32_t i = 0; letters != nullptr && letters[0] != '\0' && i < count; i++) {
		if (kJustifications[i].letters[0] == letters[0])
			return i;
	}
	return 0;
}

// The name of a line's view: the prefix, then the line's number.
zString view_name(const char* prefix, int32_t line)
{
	return zString((std::string(prefix) + std::to_string(line)).c_str());
}

// The template's title description from its asset's renderer, which
// answers true (1) when it described a title.
bool describe_template(bAssetManager* assets, int32_t templateID, zRecord& description)
{
	return assets != nullptr && templateID != 0 && assets->DescribeAssetSource(templateID, &description, 0, 0) > 0;
}

}  // namespace

qoseTextGlass::qoseTextGlass(ePurse& purse, qosePanelHost* host) : qosePanelGlass(purse, host) {}

// The grid glass, whose handlers went before (the window removes the
// handlers of every glass first), never touches the source after.
qoseTextGlass::~qoseTextGlass()
{
	// The source was given the template list in install_grid, so it goes before the list is
	// released.
	fSource.reset();
	if (fTemplates != nullptr)
		fTemplates->Release();
}

// Asks fontconfig which installed family stands for the given name. Matching looks for the nearest
// font, so a name that isn't installed normally gives a substitute; an empty result means no name
// was given or the lookup failed.
zString qoseTextGlass::ResolveFontFamily(const char* family)
{
	zString resolved;
	if (family == nullptr || *family == 0)
		return resolved;
	FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
	if (pattern == nullptr)
		return resolved;
	// Fontconfig expects both substitutions before a match: the first applies the configured rules
	// and aliases, the second fills in defaults for what the pattern leaves open.
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcChar8* found = nullptr;
	// The found name belongs to the match pattern, so it is taken over before that pattern is
	// destroyed.
	if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found != nullptr)
		resolved = reinterpret_cast<const char*>(found);
	if (match != nullptr)
		FcPatternDestroy(match);
	FcPatternDestroy(pattern);
	return resolved;
}

void qoseTextGlass::install_grid()
{
	bAssetManager* assets = AssetManager();
	// A second call does nothing, so the list, the source and the handler are set up once.
	if (assets == nullptr || fGrid != nullptr)
		return;
	fTemplates = new bAssetList(assets);
	zRecord criteria;
	criteria.SetInt32(kKeyMediaType, kMediaTitleTemplate);
	fTemplates->Fill(criteria);
	fSource = std::make_unique<qoAssetGridSource>(*Purse(), assets,
		fSession != nullptr ? fSession->AssetIconService() : nullptr);
	fSource->SetAssetList(fTemplates);
	// The scale may have been restored by SetWindowInformation before the source existed; it
	// waited in fIconScale until now.
	fSource->SetIconScale(fIconScale);
	fGrid = new qoAssetGridGlass(*Purse());
	fGrid->Configure(fTemplates, fSource.get(), kGridView, "qose_text_tmpl_searchfield", "qose_text_tmpl_popup",
		"qose_text_tmpl_biggger", "qose_text_tmpl_smaller", "qose_text_tmpl_helparea", nullptr);
	EmbedGlass(fGrid);
	if (eView* grid = ViewFindByName(kGridView)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridFlow_XI", &found) == 0 && found != nullptr)
			fGridFlow.Reset(static_cast<ewGridFlow_XI*>(found));
	}
	AddViewHandler(new zObserverRouterFunctor<qoseTextGlass>(this, &qoseTextGlass::template_chosen), kGridView,
		kRukSelectionChanged);
	fSource->SetHidden(false);
	fGrid->ListChanged(0);
}

void qoseTextGlass::InstallHandlers()
{
	install_grid();
	for (int32_t line = 1; line <= kLines; line++) {
		const zString text = view_name("qose_veil_text_", line);
		fTextIDs[line - 1] = ViewIDByName(text.String());
		fFontIDs[line - 1] = ViewIDByName(view_name("qose_veil_Aa_", line).String());
		fColourIDs[line - 1] = ViewIDByName(view_name("qose_veil_color_", line).String());
		AddViewHandler(new zObserverRouterFunctor<qoseTextGlass>(this, &qoseTextGlass::line_edited), text.String(),
			kRukText);
		AddViewHandler(new zObserverRouterFunctor<qoseTextGlass>(this, &qoseTextGlass::focus_changed), text.String(),
			kRukFocus);
	}
	fAlphaID = ViewIDByName(kAlphaView);
	AddViewHandler(new zObserverRouterFunctor<qoseTextGlass>(this, &qoseTextGlass::alpha_changed), kAlphaView,
		kRukValue);
	LockWrite();
	for (int32_t line = 1; line <= kLines; line++) {
		// Filling the pop-up also sets the line's fJustIDs entry, which ghost_line_locked uses, so
		// this has to come first.
		fill_justifications_locked(line);
		ghost_line_locked(line, false);
	}
	UnlockWrite();
}

// Each item sends its line's justification command, which sets the
// title's letters; the button shows the selected item's title.
void qoseTextGlass::fill_justifications_locked(int32_t line)
{
	zRecord menu;
	for (const Justification& justification : kJustifications) {
		auto* item = new zRecord;
		item->SetCString(kTovarTitle, justification.title);
		const std::string command = "cmd_text_" + std::to_string(line) + "_" + justification.command;
		item->SetCString(kRukCommand, command.c_str());
		menu.AddChild(item);
	}
	fJustIDs[line - 1] = Init_Popup(view_name("veil_just_", line).String(), menu);
}

// A line the title does not draw is plainly out of use, its field keeping
// its text for a style with more lines to take back.
void qoseTextGlass::ghost_line_locked(int32_t line, bool ghosted)
{
	for (int32_t id : { fTextIDs[line - 1], fJustIDs[line - 1], fFontIDs[line - 1], fColourIDs[line - 1] })
		DataToScreen_Ghost(id, ghosted);
}

int32_t qoseTextGlass::TemplateCount()
{
	return fTemplates != nullptr ? fTemplates->Count() : 0;
}

// The source holds the live scale, which the grid's size buttons may change; before there is a
// source, the remembered one counts.
float qoseTextGlass::IconScale() const
{
	return fSource != nullptr ? fSource->GetIconScale() : fIconScale;
}

void qoseTextGlass::GetWindowInformation(zRecord& info)
{
	info.SetFloat(kIconScaleName, IconScale());
}

void qoseTextGlass::Prefs_Changed(zRecord& prefs)
{
	if (fSource == nullptr || fGrid == nullptr)
		return;
	bPrefsSection performance;
	qoPrefs(prefs).Performance(performance);
	fSource->SetOptions(performance.GetIconFlags(fSource->Options()));
	fGrid->RedrawAsset(0);
}

void qoseTextGlass::SetWindowInformation(const zRecord& info)
{
	if (!info.ExistsName(kIconScaleName))
		return;
	// The value from the file goes through IconScaleFromFile before use and is remembered, so it
	// also reaches a source made later.
	fIconScale = qoAssetGridSource::IconScaleFromFile(info.AsFloat(kIconScaleName, kDefaultIconScale),
		kDefaultIconScale);
	if (fSource != nullptr)
		fSource->SetIconScale(fIconScale);
}

bool qoseTextGlass::template_chosen(uint32_t, zRecord*, zRecord*, zRecord*)
{
	int32_t templateID = 0;
	if (fGrid == nullptr || fGrid->GetSelectedAssetID(&templateID) != 0 || templateID == 0)
		return true;
	MarkUndo();
	ApplyTemplate(templateID);
	Commit();
	return true;
}

// Saves the grid's criteria to the layer and nothing of the title, which the handlers store as
// they change it.
void qoseTextGlass::ScreenToData()
{
	zRecord* criteria = LayerCriteria();
	if (fGrid != nullptr && criteria != nullptr)
		fGrid->GetCriteria(criteria);
}

// Gives the channel a new title styled after the first template. get_title calls it with the shot
// locked for writing.
bool qoseTextGlass::make_title(bChannelAccessor& channel)
{
	bAssetManager* assets = AssetManager();
	const int32_t templateID = fTemplates != nullptr ? fTemplates->AssetAt(0) : 0;
	zRecord description;
	// Also false for a null asset manager, which is what allows assets to be used below without
	// another test.
	if (!describe_template(assets, templateID, description))
		return false;
	if (fGrid != nullptr)
		fGrid->SelectAsset(templateID);
	int32_t titleID = 0;
	// The channel is changed only from here on, so a failure to add the asset leaves it as it was.
	if (assets->AddTitleGraphic("", nullptr, &titleID) != 0)
		return false;
	channel.SetVeilGraphic(description);
	SetChannelSource(titleID, &channel);
	qoShotFactory::SetDefaultTitlePosition(description, &channel, EditorModel()->AspectRatio(), 1.0f);
	return true;
}

// Copies the selected channel's title into the record and answers whether there is one. A channel
// with no source, or one whose asset can't be found, is given a new title first; a channel whose
// source exists is never replaced here.
bool qoseTextGlass::get_title(zRecord& title, bChannelAccessor& channel)
{
	bShotAccessor* shot = ShotAccessor();
	if (shot->GetRecordID() == 0 || GetSelectedChannel(&channel) != 0)
		return false;
	bool made = false;
	shot->LockWrite();
	zRecord source;
	const int32_t assetID = channel.SourceAsset();
	if (assetID == 0 || AssetManager() == nullptr || AssetManager()->GetAsset(assetID, &source) != 0)
		made = make_title(channel);
	shot->UnlockWrite();
	// The commit takes the document's lock, which never waits under the
	// theater's.
	if (made) {
		Commit();
		ScreenToData();
		RefreshEditor();
	}
	return channel.GetVeilGraphic(&title) == 0;
}

// Writes the edited copy back and sets the channel's source again to the same asset. The undo mark
// and the commit are left to the callers.
void qoseTextGlass::store_title(bChannelAccessor& channel, const zRecord& title)
{
	if (channel.SetVeilGraphic(title) == 0)
		channel.Touch();
	SetChannelSource(channel.SourceAsset(), &channel);
}

bool qoseTextGlass::line_edited(uint32_t, zRecord* message, zRecord*, zRecord*)
{
	const int32_t line = line_of_view(message);
	if (line == 0)
		return false;
	zRecord title;
	bChannelAccessor channel;
	LockWrite();
	// A title made first refreshes the editor, which shows the template's
	// lines in the fields: the typed text is taken before and shown again.
	const zString typed(ScreenToData_Text(fTextIDs[line - 1], ""));
	const bool found = get_title(title, channel);
	if (found) {
		// focus_changed raises the flag, so the first edit after entering a line makes the undo
		// mark and the following ones don't: a whole visit to the field is undone in one step.
		if (fUndoPending) {
			fUndoPending = false;
			MarkUndo();
		}
		clVeilRecord veil(title);
		clVeilRecord::Text text;
		if (veil.GetText(text, line) == 0) {
			// The text object works on the title record itself, so setting the string changes what
			// store_title writes.
			text.SetString(typed.String());
			store_title(channel, title);
		}
		DataToScreen_Text(fTextIDs[line - 1], typed.String());
	}
	UnlockWrite();
	// The commit waits until the views' lock has been released.
	if (found)
		Commit();
	return true;
}

bool qoseTextGlass::alpha_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	zRecord title;
	bChannelAccessor channel;
	if (!get_title(title, channel))
		return true;
	LockRead();
	const float value = ScreenToData_Slider(fAlphaID, 0.0f);
	UnlockRead();
	clVeilRecord veil(title);
	// The present colour is read so that the slider changes its alpha alone; opaque black stands
	// in when the title has none.
	zColor colour = veil.BackGroundColor(kOpaqueBlack);
	// In single precision, as the slider's value is kept.
	colour.alpha = uint8_t(int32_t(value * 255.0f));
	veil.SetBackGroundColor(colour);
	store_title(channel, title);
	Commit();
	return true;
}

bool qoseTextGlass::focus_changed(uint32_t, zRecord* message, zRecord* newValues, zRecord*)
{
	const int32_t line = line_of_view(message);
	if (line == 0 || newValues == nullptr)
		return false;
	// Set on gaining and on losing focus, so the next edit in a line starts a new undo step.
	fUndoPending = true;
	if (!eChooseFont::IsFontPanelVisible())
		return true;
	if (newValues->AsBool(kRukFocus, false)) {
		// Calls off the hiding that the line just left may have started, so the panel stays open
		// when the user moves from one line to another.
		fHideFontPanel = false;
		// Asking again for the line the panel shows would hide it.
		if (line != fFontLine)
			open_font_panel(line);
	} else {
		// The panel isn't hidden at once, since the focus may be on its way to another line. The
		// delay of 100 ms leaves time for that line's message to clear the flag.
		fHideFontPanel = true;
		OneShot_Start(kFontPanelHideMs);
	}
	return true;
}

void qoseTextGlass::OneShot_Fire()
{
	// The timer isn't stopped when a line takes the focus, so the flag decides whether hiding is
	// still wanted.
	if (fHideFontPanel) {
		fHideFontPanel = false;
		eChooseFont::SetFontPanelVisibility(false);
	}
}

// The line, from 1, whose text field sent the message, or 0 for another view or no message. An ID
// of 0 is refused, as it would match a field that was not found.
int32_t qoseTextGlass::line_of_view(const zRecord* message)
{
	const int32_t id = message != nullptr ? zTable::Msg_RecordID(message) : 0;
	for (int32_t i = 0; i < kLines; i++) {
		if (id != 0 && id == fTextIDs[i])
			return i + 1;
	}
	return 0;
}

void qoseTextGlass::open_font_panel(int32_t line)
{
	zRecord title;
	bChannelAccessor channel;
	clVeilRecord::Text text;
	if (OwnerSash() == nullptr || !get_title(title, channel) || clVeilRecord(title).GetText(text, line) != 0)
		return;
	zRecord font;
	// The panel gets its own copy of the line's record, so the two marks added below don't end up
	// in the title.
	font.Copy(*text.Record(), false, false);
	font.SetUInt32(kVarWhat, kWhatFont);
	// The line number travels with the request, and font_chosen reads it from the answer to know
	// which line to change.
	font.SetInt32(kTovarTextID, line);
	fFontLine = line;
	OwnerSash()->ChooseFont_AskUser(font);
}

void qoseTextGlass::font_chosen(const zRecord& message)
{
	MarkUndo();
	zRecord title;
	bChannelAccessor channel;
	clVeilRecord::Text text;
	if (!get_title(title, channel) || clVeilRecord(title).GetText(text, message.AsInt32(kTovarTextID, 0)) != 0)
		return;
	const int32_t size = message.AsInt32(kTovarFontSize, 0);
	// An answer without a family or with a size of 0 or less changes nothing in the title.
	if (!message.ExistsID(kTovarFontFamily) || size <= 0)
		return;
	const zString family = ResolveFontFamily(message.AsCString(kTovarFontFamily, ""));
	if (family.Length() == 0)
		return;
	// The old font ID is cleared, so the line is described by the family, style and size that
	// follow.
	text.SetFontID(nullptr);
	text.SetFontFamily(family.String());
	text.SetFontStyle(message.AsCString(kTovarFontStyle, ""));
	text.SetFontSize(size);
	store_title(channel, title);
	Commit();
}

void qoseTextGlass::choose_line_colour(int32_t line)
{
	zRecord title;
	bChannelAccessor channel;
	clVeilRecord::Text text;
	if (OwnerSash() == nullptr || !get_title(title, channel) || clVeilRecord(title).GetText(text, line) != 0)
		return;
	const zColor initial = text.Color(kOpaqueBlack);
	zColor chosen = initial;
	// Any result but 0 means that no colour was chosen. The undo mark comes after this test, so a
	// cancelled dialog leaves none behind.
	if (OwnerSash()->ChooseColor_AskUser(chosen, &initial) != 0)
		return;
	MarkUndo();
	text.SetColor(chosen);
	store_title(channel, title);
	Commit();
}

void qoseTextGlass::choose_background_colour()
{
	zRecord title;
	bChannelAccessor channel;
	if (OwnerSash() == nullptr || !get_title(title, channel))
		return;
	clVeilRecord veil(title);
	// A title without a background colour isn't given one here; the command does nothing.
	if (!veil.HasBackGroundColor())
		return;
	const zColor initial = veil.BackGroundColor(kOpaqueBlack);
	zColor chosen = initial;
	if (OwnerSash()->ChooseColor_AskUser(chosen, &initial) != 0)
		return;
	// The dialog picks the colour alone. The alpha stays as it was, because the slider sets it
	// through alpha_changed.
	chosen.alpha = initial.alpha;
	veil.SetBackGroundColor(chosen);
	store_title(channel, title);
	Commit();
}

void qoseTextGlass::set_justification(int32_t line, const char* letters)
{
	zRecord title;
	bChannelAccessor channel;
	clVeilRecord::Text text;
	if (!get_title(title, channel) || clVeilRecord(title).GetText(text, line) != 0)
		return;
	// Picking the item already in force makes no undo step. The whole text is compared, so a line
	// with "v", which shows as left, is still changed to "lv" when left is picked.
	if (std::strcmp(text.FontJust(""), letters) == 0)
		return;
	MarkUndo();
	text.SetFontJust(letters);
	store_title(channel, title);
	Commit();
}

// Answers false throughout, also for the commands it has carried out. The rest of a line's command
// is "Aa" for the font, "color", or one of the justifications in the table.
bool qoseTextGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	if (std::strcmp(command, kBackgroundCommand) == 0) {
		choose_background_colour();
		return false;
	}
	const char* rest = nullptr;
	const int32_t line = line_command(command, &rest);
	if (line == 0)
		return false;
	if (std::strcmp(rest, "Aa") == 0)
		open_font_panel(line);
	else if (std::strcmp(rest, "color") == 0)
		choose_line_colour(line);
	for (const Justification& justification : kJustifications) {
		if (std::strcmp(rest, justification.command) == 0)
			set_justification(line, justification.letters);
	}
	return false;
}

bool qoseTextGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	// The font panel's answer arrives as a message marked kWhatFont; the base class is still given
	// it afterwards.
	if (what == kWhatFont && message != nullptr)
		font_chosen(*message);
	return qosePanelGlass::handle_Default(what, message, newValues, oldValues);
}

// The state for a channel without a title: empty fields, the first justification, and no line
// ghosted.
void qoseTextGlass::show_empty()
{
	LockWrite();
	for (int32_t line = 1; line <= kLines; line++) {
		DataToScreen_Text(fTextIDs[line - 1], "");
		DataToScreen_SetSelected(fJustIDs[line - 1], 0);
		ghost_line_locked(line, false);
	}
	UnlockWrite();
}

void qoseTextGlass::show_title(const zRecord& shown)
{
	zRecord title;
	// The title is read through a copy, so the caller's constant record stays untouched.
	title.Copy(shown, true, true);
	clVeilRecord veil(title);
	LockWrite();
	for (int32_t line = 1; line <= kLines; line++) {
		clVeilRecord::Text text;
		const bool drawn = veil.GetText(text, line) == 0;
		ghost_line_locked(line, !drawn);
		// The field of a line the title lacks is skipped and not emptied; ApplyTemplate counts on
		// finding its text there later.
		if (!drawn)
			continue;
		zVariable::TextBuffer buffer;
		DataToScreen_Text(fTextIDs[line - 1], text.String("", &buffer));
		DataToScreen_SetSelected(fJustIDs[line - 1], justification_index(text.FontJust("")));
	}
	const bool background = veil.HasBackGroundColor();
	if (background)
		DataToScreen_Slider(fAlphaID, float(veil.BackGroundColor(kOpaqueBlack).alpha) / 255.0f);
	eView* alpha = ViewByID(fAlphaID);
	// The view that holds the slider is shown or hidden as a whole, so what stands beside the
	// slider goes with it.
	if (auto* group = alpha != nullptr ? dynamic_cast<eView*>(alpha->Parent()) : nullptr)
		group->SetVisibility(background);
	UnlockWrite();
}

// Replaces the title's style with the template's but keeps the typed words: the fields are read
// first, their texts are put into the template's description, and that becomes the channel's
// title. The caller marks undo before and commits after.
void qoseTextGlass::ApplyTemplate(int32_t templateAssetID)
{
	zRecord description;
	zRecord current;
	bChannelAccessor channel;
	// Taken before a title made first shows its template's lines.
	zString typed[kLines];
	LockRead();
	for (int32_t line = 1; line <= kLines; line++)
		typed[line - 1] = ScreenToData_Text(fTextIDs[line - 1], "");
	UnlockRead();
	// The template is described first, so one that can't be described stops here before get_title
	// could make a new title.
	if (!describe_template(AssetManager(), templateAssetID, description) || !get_title(current, channel))
		return;
	clVeilRecord veil(description);
	for (int32_t line = 1; line <= kLines; line++) {
		clVeilRecord::Text text;
		if (veil.GetText(text, line) == 0)
			text.SetString(typed[line - 1].String());
	}
	show_title(description);
	store_title(channel, description);
	qoShotFactory::SetDefaultTitlePosition(description, &channel, EditorModel()->AspectRatio(), 1.0f);
	ScreenToData();
	RefreshEditor();
}

// Loads the layer's grid criteria, then the title, and last selects the title's template in the
// grid. Through get_title it can also make a title for a channel that has no source.
void qoseTextGlass::DataToScreen()
{
	if (zRecord* criteria = LayerCriteria(); criteria != nullptr && fGrid != nullptr)
		fGrid->SetCriteria(*criteria);
	zRecord title;
	bChannelAccessor channel;
	if (!get_title(title, channel)) {
		show_empty();
		return;
	}
	clVeilRecord::Text any;
	const bool hasLines = clVeilRecord(title).GetText(any, 1) == 0 || clVeilRecord(title).GetText(any, 2) == 0
		|| clVeilRecord(title).GetText(any, 3) == 0;
	const int32_t first = fTemplates != nullptr ? fTemplates->AssetAt(0) : 0;
	zRecord description;
	// A title with none of the three lines takes on the first template's description, so that
	// there is something to edit.
	if (!hasLines && describe_template(AssetManager(), first, description)) {
		store_title(channel, description);
		// Emptied before the copy, so nothing of the old title remains beside the template's
		// values.
		title.MakeEmpty();
		title.Copy(description, true, true);
	}
	show_title(title);
	const int32_t shown = AssetManager()->FindByUniqueId(title.AsCString(kKeyUniqueID, ""));
	// When no template matches the title's unique ID, the grid's selection stays as it is.
	if (fGrid != nullptr && shown != 0)
		fGrid->SelectAsset(shown);
}
