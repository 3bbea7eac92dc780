#pragma once
#include <cstdint>
#include <memory>

#include "eGridDataSource.h"
#include "moMovie.h"
#include "qoServiceSettings.h"
#include "qoSessionGlass.h"
#include "xRef.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"

class bAppInterface;
class eGlass;
class eView;
class ewGridList_XI;
class qoSilentHTTPSession;

// Where the output window's web requests go: the streaming service, and
// the outside streaming site, whose web host hands out stream keys (over
// https, the query carrying the site's own user name and password) and
// whose ingest host takes the streams.
struct qoOutputWindowSettings {
	qoServiceSettings service;
	zString streamKeyURL = "https://api.justin.tv";  // scheme, host and port of the key request
	zString ingestHost = "live.justin.tv";           // the RTMP ingest host (port 1935, "/app")
};

// The grid's rows: the children of the window's working output list
// (borrowed; it outlives the source), one row selected at most. The
// columns are the check box ('mOen'), the destination summary ('sdp '),
// the preset's localised name ('pres') and its bit rate ('bitR'). The
// lock calls only count nesting: the source lives on the main thread.
// Drops are refused, as the base does; no tool tips, no context menu.
class qoOutputListSource : public eGridDataSource {
public:
	static constexpr uint32_t kColumnSummary = 'sdp ';
	static constexpr uint32_t kColumnPreset = 'pres';
	static constexpr uint32_t kColumnBitRate = 'bitR';
	static constexpr int32_t kColumnCount = 4;

	explicit qoOutputListSource(zRecord& outputs) : fOutputs(outputs) {}

	zRecord* SelectedRecord() const;  // null without a selection
	int32_t SelectedRow() const { return fSelected; }
	int32_t LockDepth() const { return fLockDepth; }

	void LockRead() override { fLockDepth++; }
	void UnlockRead() override { fLockDepth--; }
	void LockWrite() override { fLockDepth++; }
	void UnlockWrite() override { fLockDepth--; }
	int32_t RowCount() override;
	int32_t ColCount() override { return kColumnCount; }
	bool Select_AllowMultiple() override { return false; }
	void Select_DeselectAll() override { fSelected = -1; }
	void Select_Row(int32_t row, bool selected) override;
	bool Select_IsRow(int32_t row) override { return row >= 0 && row == fSelected; }
	int32_t Cursor_Set(int32_t row, int32_t column) override;
	int32_t Cursor_Get(int32_t* row, int32_t* column) override;
	int32_t Cursor_Next(uint32_t direction) override;
	// Valid until the next call.
	const char* Cursor_GetString(uint32_t dataID, const char* defaultText) override;
	bool Cursor_GetCheckbox(uint32_t dataID, bool defaultValue) override;
	void Cursor_SetCheckbox(uint32_t dataID, bool value) override;

private:
	zRecord* cursor_record() const;

	zRecord& fOutputs;
	zString fText;
	int32_t fCursorRow = 0;
	int32_t fCursorColumn = 0;
	int32_t fSelected = -1;
	int32_t fLockDepth = 0;
};

// Access to the output being edited; editing is refused unless a target
// allows it.
class qoOutputEditTarget {
public:
	virtual ~qoOutputEditTarget() = default;
	virtual bool CanEdit() const { return false; }
	// A full copy of the output and its preset's name: false without one.
	virtual bool GetOutput(zString& preset, zRecord& out) const = 0;
	virtual void SetOutput(const char* preset, const zRecord& output) = 0;
};

// The grid's selected row as the output edited.
class qoOutputGridTarget : public qoOutputEditTarget {
public:
	explicit qoOutputGridTarget(qoOutputListSource& source) : fSource(source) {}
	bool CanEdit() const override { return true; }
	bool GetOutput(zString& preset, zRecord& out) const override;
	void SetOutput(const char* preset, const zRecord& output) override;

private:
	qoOutputListSource& fSource;
};

// The controller of the output settings window: the grid of a document's
// outputs, the preset of the selected one, its destination on the page
// the preset's movie format builds (embedded into "destination_container"),
// the actions on it, the annotations, and the requests for the service's
// and the outside site's RTMP addresses. The window works on a copy of
// the outputs; OK stores it into the document (marked dirty), Cancel and
// Close drop it. Output passwords stay in the records: the document puts
// them into the Secret Service when it saves, and nothing here traces an
// output record.
//
// Main thread, as every glass; web replies and preset-table notes arrive
// through the window's observer on the main thread.
class qoOutputWindowGlass : public qoSessionGlass, public moExportGUIHelperFunctions {
public:
	static constexpr uint32_t kWindowClass = 'vWEO';
	static constexpr int32_t kDestinationMode = 6;
	static constexpr int32_t kServerPort = 7070;
	static constexpr int32_t kStreamKeyTimeout = 20;
	// Questions of the window-modal dialogs.
	static constexpr uint32_t kAskPresetMissing = 'qoeP';
	static constexpr uint32_t kAskNotUnique = 'qoeO';
	static constexpr uint32_t kAskFirewall = 'qoeD';
	static constexpr uint32_t kAskIncomplete = 'cupd';
	static constexpr uint32_t kAskServicePassword = 'glir';
	static constexpr uint32_t kAskSitePassword = 'JuTV';
	static constexpr uint32_t kAskWebError = 'qoeW';
	static constexpr uint32_t kAskSaveFailed = 'qoeS';
	// Save panels and web replies.
	static constexpr uint32_t kSaveRTSPMovie = 'qoRP';
	static constexpr uint32_t kSaveReferenceMovie = 'qoRF';
	static constexpr uint32_t kSaveSDP = 'qoSD';
	static constexpr uint32_t kReplyService = 'urtm';
	static constexpr uint32_t kReplyStreamKey = 'JTVR';

	// jobType: qoActions' job the window was opened for: the window selects
	// the job's first output, or adds one when there is none (a
	// broadcast's outputs default to the broadcast mode); addOutput adds
	// one at once.
	// owner and the session are borrowed and outlive the window.
	qoOutputWindowGlass(bAppInterface& owner, qoDocumentSession* session, int32_t jobType, bool addOutput,
		const qoOutputWindowSettings& settings);
	~qoOutputWindowGlass() override;

	// Opens "output_window" from "output_gui" for the session, loading the
	// application's "export_gui.xml" from resources into its descriptions
	// the first time: 0, or -1.
	static int32_t Open(bAppInterface& owner, const char* resources, qoDocumentSession* session, int32_t jobType,
		bool addOutput, const qoOutputWindowSettings& settings);

	// The command that selects, in an open window, the first output of the
	// job's kind (a broadcast's network stream, a recording's file), adding
	// one when there is none, as opening the window for the job does.
	static constexpr const char* kShowBroadcastCommand = "cmd_output_show_broadcast";
	static constexpr const char* kShowRecordingCommand = "cmd_output_show_recording";
	static const char* ShowJobCommand(int32_t jobType);

	// The working list (the grid's rows) and annotations.
	const zRecord& Outputs() const { return fOutputs; }
	const zRecord& Annotations() const { return fAnnotations; }
	// Selects the row (clamped to the last; none below 0) and shows it.
	void SelectRow(int32_t row);

	// eGlass
	bool WindowPositionIsPointInPrefs() const override { return true; }
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void WindowShown(bool shown) override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;
	void WindowModalRequest_Response(int32_t question, int32_t button, const char* text) override;

	// eDataGlass
	void DataToScreen() override;
	void ScreenToData() override;

	// moExportGUIHelperFunctions: what the destination page asks.
	void SettingsChanged() override;
	int32_t GetEncoderPreset(zRecord& out) override;
	int32_t SaveSDPFile(const zRecord& output, const char* path) override;
	int32_t SaveRTSPReferenceMovie(const zRecord& output, const char* path) override;
	int32_t ShowHelp(const char* book, const char* page) override;
	int32_t NumberedFileName(const char* path, int32_t* counter, zString& out) override;

private:
	void load_outputs();
	void add_output();
	bool add_default_output(int32_t jobType);
	int32_t row_for_job(int32_t jobType);
	uint32_t next_unique_id() const;
	zRecord* output_by_id(uint32_t uniqueID);
	void fill_preset_popup();
	zString popup_preset();
	void show_destination(const char* preset);
	void remove_destination();
	void show_no_output();
	void show_sound_notice();
	void refresh_summary();
	void rebuild_action_popup();
	void update_buttons();
	void reload_grid();
	void annotations_to_screen();
	void annotations_from_screen();
	bool selection_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool preset_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void okay();
	void save_and_close();
	void remove_output();
	void alert(uint32_t question, const char* title, const char* text, bool cancel);
	void ask_password(uint32_t question, const char* prompt);
	void save_panel(uint32_t what, const char* filter, const char* extension, const char* name);
	void saved(uint32_t what, const zRecord& answer);
	void edit_encoder();
	// Web requests and replies (qoOutputWindowWeb.cpp).
	void request_service_address(const char* password);
	void request_stream_key(const char* password);
	void service_reply(const zRecord& message);
	void stream_key_reply(const zRecord& message);
	void show_generating();
	void restore_address_view();

	bAppInterface& fOwner;
	const qoOutputWindowSettings fSettings;
	zRecord fOutputs;
	const int32_t fOpenedForJobType;
	const bool fAddOutput;
	std::unique_ptr<qoOutputListSource> fListSource;
	std::unique_ptr<qoOutputGridTarget> fSelection;
	xRef<ewGridList_XI> fGrid;  // until the handlers go
	zRecord fPresetMenu;
	zRecord fActionMenu;
	int32_t fPresetPopupID = 0;
	int32_t fActionPopupID = 0;
	int32_t fObserverID = 0;  // the window's, once installed
	zRecord fAnnotations;
	xRef<moMovie> fDestinationMovie;
	xRef<moXIExportGUI> fExportGUI;
	zString fDestinationFormat;
	eGlass* fDestinationGlass = nullptr;  // the window's sash holds it while shown
	eView* fNoOutputTitle = nullptr;       // the container's, while no output is selected
	zString fMissingPresetText;
	int32_t fInitialRow = -1;
	std::unique_ptr<qoSilentHTTPSession> fStreamKeyRequest;
	zRect fAddressFrame{0, 0, -1, -1};
	bool fAddressHidden = false;
};
