#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qoSessionGlass.h"
#include "zKeepAwake.h"
#include "zRecord.h"

class qoOutputActions;
class zString;

// The broadcast panel of a session's main window: the broadcast and
// record toggles of the window bar with their pictures, the two lights
// ("qom_broadcasting_led" blinks while a broadcast connects), the
// broadcast and record menus with an entry per output, the statistics
// line ("qom_timeclock", "qom_cpu", "qom_fps", "qom_datarate"), the
// confirmation when the window closes while outputs run, the alerts of
// failed outputs, and the silent restart of network outputs whose stream
// dropped and comes back by itself. The outputs' work is the session's
// output actions'; their notes and the engine's stream errors ('stER')
// reach the panel through the window's sash observer.
//
// The main window forwards its window-bar and menu commands to the panel
// and calls UpdateStatistics, RefreshOutputs and Ticker_Tick from its
// ticker. While any output starts, runs or waits for its restart, the
// panel keeps the machine awake.
//
// Main thread, as every glass. The restart count is read without the
// lock by the periodic jobs; the two lists only under fLock.
class qomBroadcastGlass : public qoSessionGlass {
public:
	// What the panel asks of the window that embeds it.
	class Host {
	public:
		virtual ~Host() = default;
		// The output settings window at a page (kPageNetwork, kPageFile),
		// told whether the document had outputs configured.
		virtual int32_t OpenOutputWindow(qoDocumentSession* session, int32_t page, bool hadOutputs) = 0;
		// The encoder details window on the preset (null: none named).
		virtual int32_t OpenEncoderDetails(const char* presetName) = 0;
		// Whether the live windows may resize while nothing is output.
		virtual void SetLiveWindowResizing(bool allowed) = 0;
	};
	using Clock = int64_t (*)();  // microseconds

	static constexpr int32_t kPageNetwork = 0;
	static constexpr int32_t kPageFile = 1;
	static constexpr uint32_t kAlertOutputError = 'bBxx';
	static constexpr uint32_t kAlertClose = 'clsB';
	static constexpr uint32_t kNoteStreamError = 'stER';
	static constexpr int64_t kBlinkMillis = 500;
	static constexpr int64_t kRestartMicros = 1000000;
	static constexpr int64_t kStatisticsMicros = 1000000;

	// session, actions and host are borrowed and outlive the panel; the
	// panel keeps the machine awake through awake (may be null: nothing
	// is held), which it owns.
	qomBroadcastGlass(ePurse& purse, qoDocumentSession* session, qoOutputActions& actions, Host& host,
		std::unique_ptr<zKeepAwake> awake);
	~qomBroadcastGlass() override;

	// A test's clock in place of the monotonic one.
	void SetClock(Clock clock);

	// eGlass
	int32_t State_CloseRequest() override;
	void InstallHandlers() override;
	void RemoveHandlers() override {}
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Ticker_Tick(int64_t milliseconds) override;
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command) override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;

	// The main window's ticker, on every tick.
	void UpdateStatistics();
	void RefreshOutputs();

	// For the main window and the tests: the restart list's size.
	int32_t RestartCount() const { return fRestartCount.load(); }

private:
	enum class Alerts { kShown, kQuiet };

	bool toggle_outputs(int32_t jobType, int32_t page);
	void toggle_one_output(const char* command);
	bool stop_all_outputs();
	void handle_stream_error(const zRecord& message);
	void handle_output_failure(int32_t error, uint32_t uniqueID);
	void handle_started(const zRecord& message);
	void handle_failed(const zRecord& message);
	void show_output_state(int32_t jobType, bool on);
	void refresh_output_state(int32_t jobType);
	void refresh_both();
	void show_error_alert(const zRecord& error);
	void open_output_window(int32_t page);
	bool document_has_outputs();
	bool is_service_document();
	bool is_restarting(uint32_t uniqueID);
	std::vector<uint32_t> restart_list();
	void remove_restart(uint32_t uniqueID);
	void rebuild_output_menu(zRecord& menu, const char* firstTitle, const char* firstCommand, int32_t jobType);
	void set_light(int32_t viewID, bool on);
	void set_statistic(const char* viewName, const zString& text);

	qoOutputActions& fActions;
	Host& fHost;
	std::unique_ptr<zKeepAwake> fAwake;
	Clock fClock;

	int32_t fEditPage = kPageNetwork;
	int32_t fBroadcastLight = 0;
	int32_t fRecordingLight = 0;
	int64_t fStatisticsMicros = 0;
	bool fClosePending = false;
	bool fAlertsEnabled = true;
	std::atomic<int32_t> fRestartCount{0};
	std::mutex fLock;
	std::vector<uint32_t> fRestarts;  // guarded by fLock
	std::vector<uint32_t> fWaiting;   // guarded by fLock
	int64_t fRestartMicros = 0;
	bool fRestartPassed = false;  // a restart pass ran
	bool fBlinkReset = false;
	int64_t fBlinkMillis = -1;
	bool fBlinkOn = false;
	bool fHolding = false;  // the machine is kept awake
};
