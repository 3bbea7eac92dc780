#pragma once
#include <cstdint>

#include "zStringID.h"

class zRecord;
class zString;

// Keys of output records, registered with these IDs by the media module.
constexpr zVarID kMoOutUsername = 'musr';          // "output_username"
constexpr zVarID kMoOutPassword = 'mpas';          // "output_password": never printed or traced
constexpr zVarID kMoOutLocation = 'mloc';          // "output_location"
constexpr zVarID kMoOutNetTimeout = 'mtmO';        // "output_nettimeout": milliseconds
constexpr zVarID kMoOutTransport = 'mtra';         // "output_transport": mo_transport
constexpr zVarID kMoOutURL = 'mURL';               // "output_url"
constexpr zVarID kMoOutType = 'mOyp';              // "output_type": mo_output
constexpr zVarID kMoOutBranding = 'mObr';          // "output_branding"
constexpr zVarID kMoOutEnabled = 'mOen';           // "output_enabled"
constexpr zVarID kMoOutStreamingAction = 'mSSa';   // "output_streamingaction"
constexpr zVarID kMoOutVideoDataPort = 'mVdP';     // "output_videodataport"
constexpr zVarID kMoOutAudioDataPort = 'mAdP';     // "output_audiodataport"
constexpr zVarID kMoOutTitle = 'mMTi';             // "output_title"
constexpr zVarID kMoOutInfo = 'mMIn';              // "output_info"
constexpr zVarID kMoOutCopyright = 'mMCo';         // "output_copyright"
constexpr zVarID kMoOutAuthor = 'mMAu';            // "output_author"
constexpr zVarID kMoOutPresetName = 'mPRS';        // "output_presetname"
constexpr zVarID kMoOutWMPullPort = 'mWMp';        // "output_wm_pull_port"
constexpr zVarID kMoOutWMPullConnections = 'mWpC';  // "output_wm_pull_connections"
constexpr zVarID kMoOutWMPushAutoRemove = 'mWaR';  // "output_wm_push_auto_remove"
constexpr zVarID kMoOutAutoIncrementFileName = 'mAiF';  // "output_autoinfilename"
constexpr zVarID kMoOutHintFile = 'moHf';          // "output_hintfile"
constexpr zVarID kMoOutIndexASF = 'mWIf';          // "output_index_asf"
// "output_replace_file": the operator chose the file's path in a save panel
// and agreed to replace a file there; otherwise a writer never truncates one.
constexpr zVarID kMoOutReplaceFile = 'mRpF';
// The built-in server's limits: the players it serves at once, in all and
// from one address, and the milliseconds a connection may wait between
// its DESCRIBE or SETUP and its PLAY.
constexpr zVarID kMoOutServerViewers = 'mSvV';            // "output_server_viewers"
constexpr zVarID kMoOutServerViewersPerAddress = 'mSvA';  // "output_server_viewers_per_address"
constexpr zVarID kMoOutServerPlayWait = 'mSvW';           // "output_server_play_wait"

// Kinds of output ('mOyp'); other values are the application's own kinds.
enum mo_output : int32_t {
	kMoOutputDiskFile = 1,      // 'mURL' is the file path
	kMoOutputNetworkStream = 2,
};

// Transports of a network stream ('mtra'); 5 is not used.
enum mo_transport : int32_t {
	kMoTransportAnnounce = 1,
	kMoTransportAnnounceTCP = 2,
	kMoTransportUnicast = 3,
	kMoTransportMulticast = 4,
	kMoTransportBuiltInServer = 6,
};

// A typed view onto one output record, which it does not own. Getters of
// an unbound accessor answer fixed defaults, its setters do nothing;
// setters report changes as usual (notify mode 0). No lock of its own:
// used under the lock that guards the record.
class moOutputAccessor {
public:
	static constexpr int32_t kDefaultAudioDataPort = 5432;
	static constexpr int32_t kDefaultVideoDataPort = 5434;
	static constexpr int32_t kDefaultMulticastTTL = 15;
	static constexpr int32_t kDefaultRTSPPort = 554;
	static constexpr int32_t kDefaultServerViewers = 32;
	static constexpr int32_t kDefaultServerViewersPerAddress = 4;
	static constexpr int32_t kDefaultServerPlayWait = 10000;

	moOutputAccessor() = default;
	explicit moOutputAccessor(zRecord& record) : fRecord(&record) {}
	// Binds a const record too, as callers pass records they only read.
	explicit moOutputAccessor(const zRecord& record) : fRecord(const_cast<zRecord*>(&record)) {}
	moOutputAccessor(const moOutputAccessor&) = default;

	void set(zRecord& record) { fRecord = &record; }
	zRecord* Record() const { return fRecord; }

	// When both are bound to different records: the bound record becomes
	// a copy of the other's (children and record ID included).
	moOutputAccessor& operator=(const moOutputAccessor& other);
	moOutputAccessor& operator=(const zRecord& other);

	// Texts are null when missing; they stay valid until the key changes.
	const char* Username() const;
	void SetUsername(const char* text);
	const char* Password() const;
	void SetPassword(const char* text);
	const char* LocationOnServer() const;
	void SetLocationOnServer(const char* text);
	int32_t MilliTimeout() const;
	void SetMilliTimeout(int32_t millis);
	int32_t StreamingTransport() const;  // 0 when missing, 2 unbound
	void SetStreamingTransport(int32_t transport);
	const char* URL() const;
	void SetURL(const char* text);
	int32_t OutputType() const;  // 0 when missing, 1 unbound
	void SetOutputType(int32_t type);
	const char* OutputBranding() const;
	void SetOutputBranding(const char* text);
	bool IsOutputBranding(const char* text) const;  // both present and equal
	bool OutputEnabled() const;
	void SetOutputEnabled(bool enabled);  // also tags the record "output"
	int32_t StreamingAction() const;
	void SetStreamingAction(int32_t action);
	int32_t VideoDataPort() const;
	void SetVideoDataPort(int32_t port);
	int32_t AudioDataPort() const;
	void SetAudioDataPort(int32_t port);
	const char* PresetName() const;
	void SetPresetName(const char* text);
	int32_t GetWindowsMediaPullPort() const;
	void SetWindowsMediaPullPort(int32_t port);
	int32_t GetMaxWMPullConnections() const;
	void SetMaxWMPullConnections(int32_t count);
	bool GetAutoRemovePushConnection() const;  // true when missing, false unbound
	void SetAutoRemovePushConnection(bool remove);
	bool AutoIncrementFileName() const;
	void SetAutoIncrementFileName(bool increment);
	bool HintFile() const;
	void SetHintFile(bool hint);
	bool ReplacesFile() const;  // false when missing
	void SetReplacesFile(bool replace);
	int32_t ServerViewers() const;  // the defaults above when missing or unbound
	void SetServerViewers(int32_t count);
	int32_t ServerViewersPerAddress() const;
	void SetServerViewersPerAddress(int32_t count);
	int32_t ServerPlayWait() const;  // milliseconds
	void SetServerPlayWait(int32_t millis);
	bool IndexASFFile() const;  // true when missing or unbound
	void SetIndexASFFile(bool index);
	const char* MulticastVideoAddress() const;
	void SetMulticastVideoAddress(const char* text);
	const char* MulticastAudioAddress() const;
	void SetMulticastAudioAddress(const char* text);
	int32_t MulticastTTL() const;
	void SetMulticastTTL(int32_t ttl);
	const char* FlashOutputFileExtension() const;
	void SetFlashOutputFileExtension(const char* text);
	uint32_t OutputUniqueID() const;

	// True when bound, a network stream, announced (transports 1, 2, 6).
	bool IsRTSPAnnounceTransport() const;
	// The URL's host; a URL without a scheme is read as "ftp://" + URL.
	bool GetHostname(zString& host) const;
	// The URL's port; 554 when unbound, without a URL or port, or when
	// the port is 21 (what the "ftp://" reading gives for none).
	int32_t GetRTSPPort() const;

	// The bound record to the trace log, the password left out.
	void Print() const;

	static void RegisterVariableNames();
	static int32_t DefaultAudioDataPort() { return kDefaultAudioDataPort; }
	static int32_t DefaultVideoDataPort() { return kDefaultVideoDataPort; }
	static int32_t DefaultMulticastTTL() { return kDefaultMulticastTTL; }

	// Binds accessor to the first child of outputs whose type is type: 0.
	// None: moerr_no_output_of_type, accessor unchanged; with create, a
	// new child holding only the type is appended and bound instead.
	static int32_t FindOutputForType(zRecord& outputs, moOutputAccessor& accessor,
		int32_t type, bool create);

private:
	const char* text(zVarID id) const;
	void set_text(zVarID id, const char* value);
	int32_t int32(zVarID id, int32_t missing, int32_t unbound) const;
	void set_int32(zVarID id, int32_t value);
	bool flag(zVarID id, bool missing, bool unbound) const;
	void set_flag(zVarID id, bool value);

	zRecord* fRecord = nullptr;  // not owned
};

// The same kind of view for the four annotation keys a writer puts into
// its file or stream.
class moOutputAnnotations {
public:
	moOutputAnnotations() = default;
	explicit moOutputAnnotations(zRecord& record) : fRecord(&record) {}
	explicit moOutputAnnotations(const zRecord& record) : fRecord(const_cast<zRecord*>(&record)) {}
	moOutputAnnotations(const moOutputAnnotations&) = default;

	void set(zRecord& record) { fRecord = &record; }
	zRecord* Record() const { return fRecord; }
	moOutputAnnotations& operator=(const moOutputAnnotations& other);
	moOutputAnnotations& operator=(const zRecord& other);

	const char* Title() const;
	void SetTitle(const char* text);
	const char* Info() const;
	void SetInfo(const char* text);
	const char* Copyright() const;
	void SetCopyright(const char* text);
	const char* Author() const;
	void SetAuthor(const char* text);

	void Print() const;
	static void RegisterVariableNames();

private:
	zRecord* fRecord = nullptr;  // not owned
};
