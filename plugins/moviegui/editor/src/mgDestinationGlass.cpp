/*
 * Moves the settings of an output between a record and the views of five mode pages, one of which
 * is shown at a time. UpdateFormat keeps a copy of the record in fHeld and spreads it over the
 * views; WriteSettingsTo goes the other way, starting from fHeld and filling in the keys of the
 * selected mode. An edit in a watched view runs handle_Change, which brings the page and the
 * description up to date and then tells the helper. InstallHandlers has to run first, since it
 * stores the view ids that the reading and writing methods use.
 */
#include "mgDestinationGlass.h"

#include <cstring>
#include <memory>

#include "clTovar.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "mgDestination.h"
#include "moMediaKeys.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "zFSPath.h"
#include "zFormat.h"
#include "zObserverRouter.h"

namespace {

// The edited views, in the order of their ids.
enum EditedView : int32_t {
	// These values index both kEdited and fIDs, so a new view needs its place here, a row at the
	// same place in kEdited and a higher kEditedViewCount. For example, kTCP is 5 and row 5 is the
	// TCP checkbox.
	kMode, kHost, kFileName, kUser, kPassword, kTCP, kUnicastAddress, kVideoPort, kAudioPort, kMultiVideo,
	kMultiAudio, kMultiVideoPort, kMultiAudioPort, kTTL, kPublishPoint, kLocalFile, kAutoIncrement, kHint,
};

const struct {
	const char* name;
	// The property whose change runs handle_Change: the selection for the popup, the value for a
	// checkbox, the text for a field.
	zVarID variable;
} kEdited[mgDestinationGlass::kEditedViewCount] = {
	{"output_mode", kRukSelected},
	{"output_host_name", kRukText},
	{"output_file_name", kRukText},
	{"output_username", kRukText},
	{"output_password", kRukText},
	{"output_tcp_checkbox", kRukValue},
	{"output_unicast_address", kRukText},
	{"enc_video_port", kRukText},
	{"enc_audio_port", kRukText},
	{"output_multi_address_video", kRukText},
	{"output_multi_address_audio", kRukText},
	{"output_multi_address_v_port", kRukText},
	{"output_multi_address_a_port", kRukText},
	{"output_multi_ttl", kRukText},
	{"output_built_publish_point", kRukText},
	{"output_local_file", kRukText},
	{"output_auto_increment", kRukValue},
	{"output_hint", kRukValue},
};

// Each mode's page and the title of its popup item, in mode order.
const struct {
	const char* page;
	// A key for localised(), not the text that the popup shows.
	const char* title;
	// The page of the help book that HelpPage answers for this mode; the first two modes share
	// one.
	const char* help;
} kModes[kMgModeCount] = {
	{"enc_announce_page", "dest_mode_announce", "overview"},
	{"enc_builtin_server", "dest_mode_builtin", "overview"},
	{"enc_unicast_page", "dest_mode_unicast", "unicast"},
	{"enc_multicast_page", "dest_mode_multicast", "multicast"},
	{"archive_group", "dest_mode_archive", "record"},
};

// The keys the editor writes; a record shown keeps the others.
const zVarID kEditedKeys[] = {
	kMoOutType, kMoOutTransport, kMoOutURL, kMoOutLocation, kMoOutUsername, kMoOutPassword,
	kMoOutVideoDataPort, kMoOutAudioDataPort, kMoMulticastVideoAddress, kMoMulticastAudioAddress, kMoMulticastTTL,
	kMoOutAutoIncrementFileName, kMoOutHintFile,
};

constexpr const char* kParentView = "qt_destination_parent_view";
constexpr const char* kLinkView = "output_dss_link";
constexpr const char* kFileHelpView = "file_help";
constexpr const char* kTabView = "enc_tab_view";
constexpr const char* kHelpBook = "broadcast";
// Holds the address on the link view itself, beside the title that shows it.
constexpr zVarID kLinkURL = 'url.';

const char* localised(const char* key)
{
	return ePatois::Default()->Lookup(key);
}

}  // namespace

mgDestinationGlass::mgDestinationGlass(ePurse& purse, moExportGUIHelperFunctions& helper, int32_t)
	: eDataGlass(purse), fHelper(helper)
{
}

mgDestinationGlass::~mgDestinationGlass() = default;

void mgDestinationGlass::InstallHandlers()
{
	zRecord modes;
	eMenuRecord items(modes);
	// Items are appended in kModes order, so the index selected in the popup is the mode number.
	for (const auto& mode : kModes)
		items.Item_Add(localised(mode.title), false, nullptr, nullptr, zRecord::kAppend);
	LockWrite();
	Init_Popup(kEdited[kMode].name, modes);
	// One handler serves all the edited views. Each id is stored under its enum value, which is
	// how id() callers name a view.
	for (int32_t i = 0; i < kEditedViewCount; i++)
		fIDs[size_t(i)] = AddViewHandler(new zObserverRouterFunctor<mgDestinationGlass>(this,
			&mgDestinationGlass::handle_Change), kEdited[i].name, kEdited[i].variable);
	// The pages have to agree with fShownMode from the start: update_transport_view does nothing
	// while the mode equals it, and later hides only that one page.
	for (int32_t mode = 0; mode < kMgModeCount; mode++)
		show_page(mode, mode == fShownMode);
	lay_out_pages();
	UnlockWrite();
	setup_defaults();
}

void mgDestinationGlass::RemoveHandlers()
{
	for (const auto& view : kEdited)
		RemoveViewHandler(view.name);
}

// Two records are needed because data_to_screen_from_record fills either the file views or the
// network views. The network record comes last and also decides the mode selected at first. fHeld
// is not touched here.
void mgDestinationGlass::setup_defaults()
{
	LockWrite();
	zRecord defaults;
	GetDefaults(defaults, kMoOutputDiskFile);
	data_to_screen_from_record(defaults);
	// Without this, keys of the disk file defaults could remain in the record used for the network
	// defaults.
	defaults.MakeEmpty();
	GetDefaults(defaults, kMoOutputNetworkStream);
	data_to_screen_from_record(defaults);
	set_mode(mgModeOfRecord(defaults));
	update_transport_view();
	update_description_ui();
	UnlockWrite();
}

// The helper is told after the write lock is released, once the page and the description already
// match the edit.
bool mgDestinationGlass::handle_Change(uint32_t, zRecord*, zRecord*, zRecord*)
{
	LockWrite();
	update_transport_view();
	update_description_ui();
	UnlockWrite();
	fHelper.SettingsChanged();
	return true;
}

// Answers false only for a command it does not know. A browse that could not open a panel still
// counts as handled.
bool mgDestinationGlass::HandleCommand(const char* command)
{
	auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
	if (is("cmd_browse")) {
		browse();
	} else if (is("cmd_update_desc")) {
		LockWrite();
		update_description_ui();
		UnlockWrite();
	} else if (is("cmd_page_help")) {
		fHelper.ShowHelp(kHelpBook, HelpPage().c_str());
	} else if (is("cmd_generate_multicast_ip")) {
		generate_multicast_ips();
		fHelper.SettingsChanged();
	} else {
		return false;
	}
	return true;
}

// Takes the answers of the file panels. A browse answer ends here even when its path is empty,
// which leaves the field as it was; the two save answers are acted on and then still passed to the
// base class.
bool mgDestinationGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if (message != nullptr && what == kBrowseAnswer) {
		const zString path = eFilePanelRecord::GetFile(*message, 0, "");
		if (path.Length() != 0) {
			LockWrite();
			// Notifying on a change lets the handler of this field run as if the path had been
			// typed, so the description and the helper follow.
			if (eView* field = ViewByID(id(kLocalFile)))
				field->SetCString(kRukText, path, kNotifyIfChanged);
			UnlockWrite();
		}
		return true;
	}
	if (message != nullptr && (what == kRTSPMovieAnswer || what == kSDPFileAnswer))
		save_to(what, *message);
	return eDataGlass::handle_Default(what, message, newValues, oldValues);
}

// Only the local file field has a tooltip: its whole text, which helps when the path is longer
// than the field.
bool mgDestinationGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	if (std::strcmp(view.AsCString(kRukName, ""), kEdited[kLocalFile].name) != 0)
		return false;
	LockRead();
	text = view.AsCString(kRukText, "");
	UnlockRead();
	return true;
}

void mgDestinationGlass::WriteSettingsTo(zRecord& record)
{
	LockRead();
	generate_output_record(record);
	UnlockRead();
}

void mgDestinationGlass::UpdateFormat(const zRecord& record)
{
	// Emptied first so that no key of the record shown before survives into the next
	// WriteSettingsTo.
	fHeld.MakeEmpty();
	fHeld.Copy(record, true, true);
	LockWrite();
	data_to_screen_from_record(record);
	// The mode has to be in the popup before the next call, because update_transport_view reads it
	// from there to pick the page.
	set_mode(mgModeOfRecord(record));
	update_transport_view();
	update_description_ui();
	UnlockWrite();
}

void mgDestinationGlass::DestinationEncoderPresetChanged()
{
	LockWrite();
	update_description_ui();
	UnlockWrite();
}

void mgDestinationGlass::GetDefaults(zRecord& record, int32_t outputType)
{
	zFSPath movies;
	eResources folders;
	// The movies folder is looked up only for a disk file. For a stream, or when the lookup fails
	// with a result other than 0, mgDefaultDestination gets a null folder.
	const bool known = outputType == kMoOutputDiskFile && folders.GetMoviesDirectory(movies) == 0;
	mgDefaultDestination(record, outputType, known ? movies.String() : nullptr);
}

// The tab at index 1 wins over the mode and gives the annotations help. Without a window there are
// no views to ask, so the answer is the help of the announce mode; the same mode is assumed while
// the popup has no id yet.
std::string mgDestinationGlass::HelpPage()
{
	if (OwnerSash() == nullptr)
		return kModes[kMgModeAnnounce].help;
	LockRead();
	const eView* tabs = ViewFindByName(kTabView);
	const bool annotations = tabs != nullptr && tabs->AsInt32(kRukCurrentTab, 0) == 1;
	const int32_t mode = id(kMode) != 0 ? selected_mode() : kMgModeAnnounce;
	UnlockRead();
	return annotations ? "annotate" : kModes[mode].help;
}

const char* mgDestinationGlass::text_of(int32_t index, const char* def)
{
	return ScreenToData_Text(id(index), def);
}

// The result is used as an index into kModes, so a selection outside it, such as -1 or
// kMgModeCount, becomes the announce mode.
int32_t mgDestinationGlass::selected_mode()
{
	const int32_t mode = ScreenToData_Selected(id(kMode), kMgModeAnnounce);
	return mode >= 0 && mode < kMgModeCount ? mode : kMgModeAnnounce;
}

void mgDestinationGlass::set_mode(int32_t mode)
{
	DataToScreen_SetSelected(id(kMode), mode);
}

int32_t mgDestinationGlass::announce_transport()
{
	return ScreenToData_Checkbox(id(kTCP), false) ? kMoTransportAnnounceTCP : kMoTransportAnnounce;
}

// Builds the record from a copy of fHeld, so keys that the editor does not know are carried
// through. It only reads the views and takes no lock itself; WriteSettingsTo holds the read lock
// around it.
void mgDestinationGlass::generate_output_record(zRecord& record)
{
	record.Copy(fHeld, true, true);
	// Clears what another mode may have left. If the held record was an announce one with a user
	// name and the popup now says multicast, the user name must not stay in the result.
	for (zVarID key : kEditedKeys)
		record.RemoveID(key);
	moOutputAccessor output(record);
	const int32_t mode = selected_mode();
	// Only the archive mode writes a file. The other four are all network streams, told apart by
	// their transport.
	output.SetOutputType(mode == kMgModeArchive ? kMoOutputDiskFile : kMoOutputNetworkStream);
	// A record shown keeps whether it is enabled; a new one is.
	output.SetOutputEnabled(fHeld.ExistsID(kMoOutEnabled) ? moOutputAccessor(fHeld).OutputEnabled() : true);
	// A field that gives no text writes no key at all, which differs from writing an empty string.
	auto set_text = [this](int32_t index, auto setter) {
		if (const char* text = text_of(index, nullptr))
			setter(text);
	};
	if (mode == kMgModeArchive) {
		output.SetAutoIncrementFileName(ScreenToData_Checkbox(id(kAutoIncrement), false));
		output.SetHintFile(ScreenToData_Checkbox(id(kHint), false));
		// The URL key has a different content per mode: the file path here, the host for announce
		// and the address for unicast.
		set_text(kLocalFile, [&](const char* text) { output.SetURL(text); });
		// Leaves before the switch, so a disk file record carries no transport.
		return;
	}
	switch (mode) {
	case kMgModeAnnounce:
		output.SetStreamingTransport(announce_transport());
		set_text(kHost, [&](const char* text) { output.SetURL(text); });
		// The name written can differ from the one on the screen, because the extension is ensured
		// here and not in the field.
		set_text(kFileName, [&](const char* text) { output.SetLocationOnServer(mgEnsureSDPExtension(text).c_str()); });
		set_text(kUser, [&](const char* text) { output.SetUsername(text); });
		set_text(kPassword, [&](const char* text) { output.SetPassword(text); });
		break;
	case kMgModeUnicast:
		output.SetStreamingTransport(kMoTransportUnicast);
		set_text(kUnicastAddress, [&](const char* text) { output.SetURL(text); });
		output.SetVideoDataPort(ScreenToData_TextInt32(id(kVideoPort), 0));
		output.SetAudioDataPort(ScreenToData_TextInt32(id(kAudioPort), 0));
		break;
	case kMgModeMulticast:
		output.SetStreamingTransport(kMoTransportMulticast);
		set_text(kMultiVideo, [&](const char* text) { output.SetMulticastVideoAddress(text); });
		set_text(kMultiAudio, [&](const char* text) { output.SetMulticastAudioAddress(text); });
		output.SetVideoDataPort(ScreenToData_TextInt32(id(kMultiVideoPort), 0));
		output.SetAudioDataPort(ScreenToData_TextInt32(id(kMultiAudioPort), 0));
		output.SetMulticastTTL(ScreenToData_TextInt32(id(kTTL), 0));
		break;
	case kMgModeBuiltIn:
		output.SetStreamingTransport(kMoTransportBuiltInServer);
		set_text(kPublishPoint,
			[&](const char* text) { output.SetLocationOnServer(mgEnsureSDPExtension(text).c_str()); });
		break;
	default:
		break;
	}
}

// Fills the views of every streaming mode from a network record, whatever its transport, so that
// the values are there when the user changes the mode. An output type that is neither file nor
// network changes nothing. Selecting the mode is left to the caller.
void mgDestinationGlass::data_to_screen_from_record(const zRecord& record)
{
	const moOutputAccessor output(record);
	// A missing text becomes an empty one, so the field is cleared and does not keep the text of
	// an earlier record.
	auto or_empty = [](const char* text) { return text != nullptr ? text : ""; };
	if (output.OutputType() == kMoOutputDiskFile) {
		DataToScreen_Text(id(kLocalFile), or_empty(output.URL()));
		DataToScreen_Checkbox(id(kAutoIncrement), output.AutoIncrementFileName());
		DataToScreen_Checkbox(id(kHint), output.HintFile());
		return;
	}
	if (output.OutputType() != kMoOutputNetworkStream)
		return;
	DataToScreen_Text(id(kHost), or_empty(output.URL()));
	DataToScreen_Text(id(kFileName), or_empty(output.LocationOnServer()));
	DataToScreen_Text(id(kPublishPoint), or_empty(output.LocationOnServer()));
	DataToScreen_Text(id(kUser), or_empty(output.Username()));
	DataToScreen_Text(id(kPassword), or_empty(output.Password()));
	// The reverse of announce_transport: any transport other than announce over TCP clears the
	// box.
	DataToScreen_Checkbox(id(kTCP), output.StreamingTransport() == kMoTransportAnnounceTCP);
	DataToScreen_Text(id(kUnicastAddress), or_empty(output.URL()));
	for (int32_t port : {kVideoPort, kMultiVideoPort})
		DataToScreen_TextInt32(id(port), output.VideoDataPort());
	for (int32_t port : {kAudioPort, kMultiAudioPort})
		DataToScreen_TextInt32(id(port), output.AudioDataPort());
	DataToScreen_Text(id(kMultiVideo), or_empty(output.MulticastVideoAddress()));
	DataToScreen_Text(id(kMultiAudio), or_empty(output.MulticastAudioAddress()));
	DataToScreen_TextInt32(id(kTTL), output.MulticastTTL());
}

void mgDestinationGlass::show_page(int32_t mode, bool visible)
{
	if (eView* page = ViewFindByName(kModes[mode].page))
		page->SetVisibility(visible);
}

void mgDestinationGlass::update_transport_view()
{
	const int32_t mode = selected_mode();
	// handle_Change runs for edits in all the watched views, so this spares a new layout for each
	// edit that leaves the mode alone.
	if (mode == fShownMode)
		return;
	show_page(fShownMode, false);
	show_page(mode, true);
	lay_out_pages();
	fShownMode = mode;
}

// Laying a view out again measures only its ancestors, so the editor is
// measured here first: else it keeps the height of the pages shown when it
// was last measured (all five, as built), and the window grows by them.
void mgDestinationGlass::lay_out_pages()
{
	if (eView* parent = ViewFindByName(kParentView)) {
		parent->compute_min_max();
		parent->ForceReLayout(0, 0);
	}
}

// In the built-in server mode the link gets the address of the stream; in the other modes the help
// text under the file field is renewed, even while its page is hidden.
void mgDestinationGlass::update_description_ui()
{
	if (selected_mode() == kMgModeBuiltIn) {
		zString address;
		mgLocalIPAddress(address);
		const zString url = mgBuiltInServerURL(address, text_of(kPublishPoint, ""));
		if (eView* link = ViewFindByName(kLinkView)) {
			// Fixes the width once, at the size the link has when its first address is set. The
			// frame's edges are both counted, so left 10 and right 209 give 200.
			if (!link->ExistsID(kRukWidth))
				link->SetInt32(kRukWidth, link->Frame().right - link->Frame().left + 1, kNotifyNever);
			// Setting the title is what announces the change; the address stored next is silent.
			link->SetCString(kTovarTitle, url, kNotifyAlways);
			link->SetCString(kLinkURL, url, kNotifyNever);
		}
		return;
	}
	if (eView* help = ViewFindByName(kFileHelpView))
		help->SetCString(kTovarTitle, build_file_description_string().c_str(), kNotifyAlways);
}

std::string mgDestinationGlass::build_file_description_string()
{
	const char* path = text_of(kLocalFile, "");
	if (path[0] == '\0')
		return "";
	const std::string file = path;
	if (!ScreenToData_Checkbox(id(kAutoIncrement), false))
		return zFormatChecked(localised("export_file_help"), {file.c_str()}).String();
	// Asks the helper for the numbered name. A negative result is a failure and gives an empty
	// description.
	int32_t counter = 0;
	zString numbered;
	if (fHelper.NumberedFileName(file.c_str(), &counter, numbered) < 0)
		return "";
	// The message takes two parts: the folder of the path in the field and the last part of the
	// numbered name.
	zFSPath folder(file.c_str());
	folder.GoParent();
	const zFSPath name(numbered);
	return zFormatChecked(localised("export_file_incre_help"), {folder.String(), name.GetLeaf()}).String();
}

// Only opens the panel and returns. The chosen path comes later as a kBrowseAnswer message to
// handle_Default.
bool mgDestinationGlass::browse()
{
	eFilePanel* panel = FilePanel();
	if (panel == nullptr)
		return false;
	LockRead();
	const zFSPath current(text_of(kLocalFile, ""));
	// Copied out under the read lock, so the panel can be opened after the lock is released.
	const zString name(current.GetLeaf());
	UnlockRead();
	panel->EmptyFilters();
	panel->AddFilter("QuickTime Movie", "mov");
	zRecord request;
	eFilePanelRecord::SetWhat(request, kBrowseAnswer);
	panel->SaveFile(request, name.Length() != 0 ? name.String() : nullptr, nullptr, nullptr);
	return true;
}

void mgDestinationGlass::generate_multicast_ips()
{
	// The two addresses are drawn one after the other from the shared source, before the write
	// lock is taken.
	mgMulticastAddresses& addresses = mgMulticastAddresses::Shared();
	const std::string video = addresses.Next();
	const std::string audio = addresses.Next();
	LockWrite();
	DataToScreen_Text(id(kMultiVideo), video.c_str());
	DataToScreen_Text(id(kMultiAudio), audio.c_str());
	update_description_ui();
	UnlockWrite();
}

// The settings are those on the screen when the answer arrives, not those when the panel was
// opened. An empty path saves nothing. Any answer other than kRTSPMovieAnswer is saved as an SDP
// file, so callers must pass only these two.
void mgDestinationGlass::save_to(uint32_t what, const zRecord& answer)
{
	const zString path = eFilePanelRecord::GetFile(answer, 0, "");
	if (path.Length() == 0)
		return;
	zRecord output;
	WriteSettingsTo(output);
	if (what == kRTSPMovieAnswer)
		fHelper.SaveRTSPReferenceMovie(output, path);
	else
		fHelper.SaveSDPFile(output, path);
}
