/*
 * Makes and reads lists of output records, from the document's simple output to menus, counts and
 * reference movies. An entry carries its preset's name, and that name leads to the encoder record,
 * whose format in turn decides which movie is made to ask for defaults. Functions that can fail
 * return a negative error, and the list readers leave the list as they found it.
 */
#include "bOutputLists.h"

#include <memory>
#include <string>
#include <vector>

#include "bDocument.h"
#include "bExportPresets.h"
#include "bKeys.h"
#include "moFiles.h"
#include "moMovie.h"
#include "xRef.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"

namespace {

constexpr char kOutputsTag[] = "outputs";
constexpr char kListFieldFormat[] = "format";
constexpr zVarID kKeyMenuDimmed = 'dim.';
constexpr zVarID kListAnnotationKeys[] = { 'mMTi', 'mMIn', 'mMAu', 'mMCo' };
constexpr char kPreviewStop[] = "cmd_encodedpreview_stop";
constexpr char kSeparator[] = "---";
constexpr char kStopTitle[] = "Stop";
constexpr int32_t kListBuiltInServerPort = 7070;

void add_item(zRecord& menu, const char* title, const char* command)
{
	auto* item = new zRecord;
	item->SetCString(kKeyMenuTitle, title);
	item->SetCString(kKeyMenuCommand, command);
	item->SetBool(kKeyChecked, false);
	menu.AddChild(item, zRecord::kAppend);
}

// A network output's address and its preset's encoder record.
struct ReferenceStream {
	zString url;
	zRecord encoder;
};

// One output of the simple output as an entry of its own: enabled, under
// the simple output's preset.
void append_simple_entry(const zRecord& output, const zString& preset, zRecord& list)
{
	auto* entry = new zRecord;
	entry->Copy(output, true, false);
	moOutputAccessor accessor(*entry);
	accessor.SetOutputEnabled(true);
	entry->SetCString(kMoOutPresetName, preset);
	list.AddChild(entry, zRecord::kAppend);
}

}  // namespace

// Appends to the list without emptying it: at most two entries, the disk file before the network
// stream. The annotations are touched only when there is a network output, since they are taken
// from its record.
void add_simple_output(const bDocument& document, zRecord& list, zRecord& annotations)
{
	zString preset;
	zRecord outputs;
	document.GetOutputSettings(preset, outputs);
	outputs.SetCString(kVarXMLTag, kOutputsTag);

	moOutputAccessor file;
	if (moOutputAccessor::FindOutputForType(outputs, file, kMoOutputDiskFile, false) == 0)
		append_simple_entry(*file.Record(), preset, list);
	moOutputAccessor network;
	if (moOutputAccessor::FindOutputForType(outputs, network, kMoOutputNetworkStream, false) == 0) {
		for (zVarID key : kListAnnotationKeys)
			annotations.VariablePutOne(*network.Record(), key);
		append_simple_entry(*network.Record(), preset, list);
	}
}

// A movie of the preset's format is made only to ask its export interface for the defaults, and is
// let go on return. With a null preset, FindPresetForFormat supplies the name.
int32_t default_destination_settings(zRecord& output, bExportPresets& presets, mo_output mode, const char* preset)
{
	zString name(preset != nullptr ? preset : "");
	if (preset == nullptr) {
		if (int32_t err = presets.FindPresetForFormat(name, nullptr); err < 0)
			return err;
	}
	zRecord encoder;
	if (presets.GetPreset(name, &encoder, nullptr) < 0)
		return zerr_failed;
	const char* format = encoder.AsCString(kListFieldFormat, nullptr);
	if (format == nullptr)
		return zerr_failed;

	moMovie* made = nullptr;
	if (int32_t err = moFiles::CreateMovieWithName(&made, format); err < 0)
		return err;
	xRef<moMovie> movie(made);
	moXIExportGUI* settings = nullptr;
	// Success with a null interface is turned away too, because the pointer is used right after.
	if (movie->QueryInterface(kmoXIExportGUI, reinterpret_cast<void**>(&settings)) < 0 || settings == nullptr)
		return zerr_failed;
	// Declared after the movie, so it is destroyed first and the interface goes before the movie
	// it came from.
	xRef<moXIExportGUI> hold(settings);
	const int32_t err = settings->GetDefaultDestinationSettings(output, mode);
	// The preset name is written only on a result of exactly 0, so a failed call does not tie the
	// output to a preset.
	if (err == 0)
		output.SetCString(kMoOutPresetName, name);
	return err;
}

int32_t create_url_string(const moOutputAccessor& output, zString& text)
{
	// A missing location becomes an empty one, and the address then ends at its slash.
	const char* location = output.LocationOnServer() != nullptr ? output.LocationOnServer() : "";
	// The built-in server runs on this machine, so the host is the local address and the output's
	// own URL is not consulted.
	if (output.StreamingTransport() == kMoTransportBuiltInServer) {
		zString address;
		if (int32_t err = zSocket::GetLocalIPAddress(nullptr, address); err < 0)
			return err;
		text.sprintf("rtsp://%s:%d/%s", address.String(), int(kListBuiltInServerPort), location);
		return 0;
	}
	if (output.IsRTSPAnnounceTransport() && output.URL() != nullptr) {
		text.sprintf("rtsp://%s/%s", output.URL(), location);
		return 0;
	}
	// The text is filled even on this failure, so callers must go by the result, as
	// write_reference_movie does.
	text.SetString("CreateURLString() dunno");
	return zerr_failed;
}

// Returns 0 without writing a file when the list has no network output with an address. Disabled
// outputs are included, as the enabled flag is not looked at.
int32_t write_reference_movie(const char* path, const zRecord& list)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	// Each stream is held by pointer, so its encoder stays put as the vector grows. The array
	// built below points at these encoders, so found must live until the write returns.
	std::vector<std::unique_ptr<ReferenceStream>> found;
	for (const zRecord* child : list.Children()) {
		const moOutputAccessor output(*child);
		auto stream = std::make_unique<ReferenceStream>();
		if (output.OutputType() != kMoOutputNetworkStream || create_url_string(output, stream->url) < 0)
			continue;
		// An unknown preset does not drop the stream; it goes on with an empty encoder record.
		if (bExportPresets::Default().GetPreset(output.PresetName(), &stream->encoder, nullptr) < 0)
			stream->encoder.MakeEmpty();
		found.push_back(std::move(stream));
	}
	if (found.empty())
		return 0;
	moXIQuickTimeUtils* utilities = nullptr;
	if (int32_t err = moFiles::QueryInterface(kmoXIQuickTimeUtils, reinterpret_cast<void**>(&utilities)); err < 0)
		return err;
	xRef<moXIQuickTimeUtils> hold(utilities);
	std::vector<mo_reference_stream> streams;
	for (const auto& stream : found)
		streams.push_back(mo_reference_stream{ stream->url.String(), &stream->encoder });
	return utilities->WriteReferenceMovieForList(path, streams.data(), int32_t(streams.size()));
}

void build_encoded_preview_menu(const zRecord& list, zRecord& menu)
{
	// RemoveChild hands the item back to the caller, so each one is deleted here. Emptying first
	// lets the same menu be built again without doubled items.
	while (menu.ChildCount() > 0)
		delete menu.RemoveChild(0);
	menu.SetBool(kKeyMenuDimmed, false);
	for (const zRecord* child : list.Children()) {
		const char* preset = child->AsCString(kMoOutPresetName, "");
		zString command;
		// A preset named "Web" gives "cmd_encodedpreview_Web". Two outputs with one preset give
		// two items with the same command.
		command.sprintf("cmd_encodedpreview_%s", preset);
		add_item(menu, preset, command);
	}
	// An empty list leaves the menu empty, without a lone separator and Stop item.
	if (menu.ChildCount() == 0)
		return;
	add_item(menu, kSeparator, "");
	add_item(menu, kStopTitle, kPreviewStop);
}

// Both tests must hold: two network outputs with one disabled count as 1.
int32_t count_enabled_outputs(const zRecord& list, int32_t type)
{
	int32_t count = 0;
	for (const zRecord* child : list.Children()) {
		const moOutputAccessor output(*child);
		if (output.OutputType() == type && output.OutputEnabled())
			count++;
	}
	return count;
}
