#include "moOutputAccessor.h"

#include <cstring>

#include "moErrors.h"
#include "moMediaKeys.h"
#include "moRecordPrint.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zURLString.h"

namespace {

struct OutputKeyName {
	zVarID id;
	const char* name;
};

// A new zVarID setting needs a row here to get its text name. The multicast settings are absent
// because moPilt registers them with the media keys.
constexpr OutputKeyName kOutputKeys[] = {
	{kMoOutUsername, "output_username"},
	{kMoOutPassword, "output_password"},
	{kMoOutLocation, "output_location"},
	{kMoOutNetTimeout, "output_nettimeout"},
	{kMoOutTransport, "output_transport"},
	{kMoOutURL, "output_url"},
	{kMoOutType, "output_type"},
	{kMoOutBranding, "output_branding"},
	{kMoOutEnabled, "output_enabled"},
	{kMoOutStreamingAction, "output_streamingaction"},
	{kMoOutVideoDataPort, "output_videodataport"},
	{kMoOutAudioDataPort, "output_audiodataport"},
	{kMoOutTitle, "output_title"},
	{kMoOutInfo, "output_info"},
	{kMoOutCopyright, "output_copyright"},
	{kMoOutAuthor, "output_author"},
	{kMoOutPresetName, "output_presetname"},
	{kMoOutWMPullPort, "output_wm_pull_port"},
	{kMoOutWMPullConnections, "output_wm_pull_connections"},
	{kMoOutWMPushAutoRemove, "output_wm_push_auto_remove"},
	{kMoOutAutoIncrementFileName, "output_autoinfilename"},
	{kMoOutHintFile, "output_hintfile"},
	{kMoOutIndexASF, "output_index_asf"},
	{kMoOutReplaceFile, "output_replace_file"},
	{kMoOutServerViewers, "output_server_viewers"},
	{kMoOutServerViewersPerAddress, "output_server_viewers_per_address"},
	{kMoOutServerPlayWait, "output_server_play_wait"},
};

// These rows repeat four rows of kOutputKeys. When both tables are registered the same IDs are
// added twice, so the names must stay equal in both.
constexpr OutputKeyName kAnnotationKeys[] = {
	{kMoOutTitle, "output_title"},
	{kMoOutInfo, "output_info"},
	{kMoOutCopyright, "output_copyright"},
	{kMoOutAuthor, "output_author"},
};

// N is deduced from the array, so a table can grow without a separate count to keep in step.
template <size_t N>
void register_names(const OutputKeyName (&keys)[N])
{
	zStringID* registry = zStringID::Default();
	for (const OutputKeyName& key : keys)
		registry->Add(key.id, key.name);
}

// These two settings are looked up by text name and not by a zVarID, so they have no row in the
// tables above.
constexpr const char* kFlashExtension = "flash_output_file_extn";
constexpr const char* kUniqueID = "unique_id";

// The URL, or the URL read as an FTP location when it has no scheme.
template <typename Get>
bool split_url(const char* url, Get&& get)
{
	// A result of 0 means the parse succeeded. The callback can run twice, so it must cope with
	// being called again on the longer text.
	if (get(url) == 0)
		return true;
	zString ftp("ftp://");
	ftp += url;
	return get(ftp.String()) == 0;
}

}  // namespace

void moOutputAccessor::RegisterVariableNames()
{
	register_names(kOutputKeys);
}

void moOutputAnnotations::RegisterVariableNames()
{
	register_names(kAnnotationKeys);
}

// Copies the contents of the other record and leaves the binding alone: this accessor still points
// at its own record afterwards. If either side is unbound nothing is copied, and two accessors on
// one record are skipped so that it is not copied onto itself.
moOutputAccessor& moOutputAccessor::operator=(const moOutputAccessor& other)
{
	if (fRecord != nullptr && other.fRecord != nullptr && fRecord != other.fRecord)
		fRecord->Copy(*other.fRecord, true, true);
	return *this;
}

moOutputAccessor& moOutputAccessor::operator=(const zRecord& other)
{
	if (fRecord != nullptr && fRecord != &other)
		fRecord->Copy(other, true, true);
	return *this;
}

// Null means either that no record is bound or that the record lacks the value, so callers must
// test the result before using it as a string.
const char* moOutputAccessor::text(zVarID id) const
{
	return fRecord != nullptr ? fRecord->AsCString(id, nullptr) : nullptr;
}

void moOutputAccessor::set_text(zVarID id, const char* value)
{
	if (fRecord != nullptr)
		fRecord->SetCString(id, value);
}

// Takes two fallbacks: `missing` for a bound record without the value, and `unbound` for no record
// at all. They can differ: OutputType gives 0 in the first case and kMoOutputDiskFile in the
// second.
int32_t moOutputAccessor::int32(zVarID id, int32_t missing, int32_t unbound) const
{
	return fRecord != nullptr ? fRecord->AsInt32(id, missing) : unbound;
}

void moOutputAccessor::set_int32(zVarID id, int32_t value)
{
	if (fRecord != nullptr)
		fRecord->SetInt32(id, value);
}

// Has the same two fallbacks as int32. GetAutoRemovePushConnection, for one, is true when the
// value is missing but false when no record is bound.
bool moOutputAccessor::flag(zVarID id, bool missing, bool unbound) const
{
	return fRecord != nullptr ? fRecord->AsBool(id, missing) : unbound;
}

void moOutputAccessor::set_flag(zVarID id, bool value)
{
	if (fRecord != nullptr)
		fRecord->SetBool(id, value);
}

const char* moOutputAccessor::Username() const { return text(kMoOutUsername); }
void moOutputAccessor::SetUsername(const char* value) { set_text(kMoOutUsername, value); }
const char* moOutputAccessor::Password() const { return text(kMoOutPassword); }
void moOutputAccessor::SetPassword(const char* value) { set_text(kMoOutPassword, value); }
const char* moOutputAccessor::LocationOnServer() const { return text(kMoOutLocation); }
void moOutputAccessor::SetLocationOnServer(const char* value) { set_text(kMoOutLocation, value); }
int32_t moOutputAccessor::MilliTimeout() const { return int32(kMoOutNetTimeout, 0, 0); }
void moOutputAccessor::SetMilliTimeout(int32_t millis) { set_int32(kMoOutNetTimeout, millis); }
// An unbound accessor reads as announce over TCP, while a bound record with no transport set reads
// as 0.
int32_t moOutputAccessor::StreamingTransport() const
{
	return int32(kMoOutTransport, 0, kMoTransportAnnounceTCP);
}
void moOutputAccessor::SetStreamingTransport(int32_t transport) { set_int32(kMoOutTransport, transport); }
const char* moOutputAccessor::URL() const { return text(kMoOutURL); }
void moOutputAccessor::SetURL(const char* value) { set_text(kMoOutURL, value); }
int32_t moOutputAccessor::OutputType() const { return int32(kMoOutType, 0, kMoOutputDiskFile); }
void moOutputAccessor::SetOutputType(int32_t type) { set_int32(kMoOutType, type); }
const char* moOutputAccessor::OutputBranding() const { return text(kMoOutBranding); }
void moOutputAccessor::SetOutputBranding(const char* value) { set_text(kMoOutBranding, value); }
bool moOutputAccessor::OutputEnabled() const { return flag(kMoOutEnabled, false, false); }
int32_t moOutputAccessor::StreamingAction() const { return int32(kMoOutStreamingAction, 0, 0); }
void moOutputAccessor::SetStreamingAction(int32_t action) { set_int32(kMoOutStreamingAction, action); }
// The default port serves both an unset value and an unbound accessor, so a caller cannot tell
// either from a port set to the default.
int32_t moOutputAccessor::VideoDataPort() const
{
	return int32(kMoOutVideoDataPort, kDefaultVideoDataPort, kDefaultVideoDataPort);
}
void moOutputAccessor::SetVideoDataPort(int32_t port) { set_int32(kMoOutVideoDataPort, port); }
int32_t moOutputAccessor::AudioDataPort() const
{
	return int32(kMoOutAudioDataPort, kDefaultAudioDataPort, kDefaultAudioDataPort);
}
void moOutputAccessor::SetAudioDataPort(int32_t port) { set_int32(kMoOutAudioDataPort, port); }
const char* moOutputAccessor::PresetName() const { return text(kMoOutPresetName); }
void moOutputAccessor::SetPresetName(const char* value) { set_text(kMoOutPresetName, value); }
int32_t moOutputAccessor::GetWindowsMediaPullPort() const { return int32(kMoOutWMPullPort, 0, 0); }
void moOutputAccessor::SetWindowsMediaPullPort(int32_t port) { set_int32(kMoOutWMPullPort, port); }
int32_t moOutputAccessor::GetMaxWMPullConnections() const { return int32(kMoOutWMPullConnections, 0, 0); }
void moOutputAccessor::SetMaxWMPullConnections(int32_t count) { set_int32(kMoOutWMPullConnections, count); }
bool moOutputAccessor::GetAutoRemovePushConnection() const { return flag(kMoOutWMPushAutoRemove, true, false); }
void moOutputAccessor::SetAutoRemovePushConnection(bool remove) { set_flag(kMoOutWMPushAutoRemove, remove); }
bool moOutputAccessor::AutoIncrementFileName() const { return flag(kMoOutAutoIncrementFileName, false, false); }
void moOutputAccessor::SetAutoIncrementFileName(bool increment) { set_flag(kMoOutAutoIncrementFileName, increment); }
bool moOutputAccessor::HintFile() const { return flag(kMoOutHintFile, false, false); }
void moOutputAccessor::SetHintFile(bool hint) { set_flag(kMoOutHintFile, hint); }
bool moOutputAccessor::ReplacesFile() const { return flag(kMoOutReplaceFile, false, false); }
void moOutputAccessor::SetReplacesFile(bool replace) { set_flag(kMoOutReplaceFile, replace); }
int32_t moOutputAccessor::ServerViewers() const
{
	return int32(kMoOutServerViewers, kDefaultServerViewers, kDefaultServerViewers);
}
void moOutputAccessor::SetServerViewers(int32_t count) { set_int32(kMoOutServerViewers, count); }
int32_t moOutputAccessor::ServerViewersPerAddress() const
{
	return int32(kMoOutServerViewersPerAddress, kDefaultServerViewersPerAddress, kDefaultServerViewersPerAddress);
}
void moOutputAccessor::SetServerViewersPerAddress(int32_t count) { set_int32(kMoOutServerViewersPerAddress, count); }
int32_t moOutputAccessor::ServerPlayWait() const
{
	return int32(kMoOutServerPlayWait, kDefaultServerPlayWait, kDefaultServerPlayWait);
}
void moOutputAccessor::SetServerPlayWait(int32_t millis) { set_int32(kMoOutServerPlayWait, millis); }
// The only flag here that reads as true without a record; indexing stays on until it is set to
// false.
bool moOutputAccessor::IndexASFFile() const { return flag(kMoOutIndexASF, true, true); }
void moOutputAccessor::SetIndexASFFile(bool index) { set_flag(kMoOutIndexASF, index); }
const char* moOutputAccessor::MulticastVideoAddress() const { return text(kMoMulticastVideoAddress); }
void moOutputAccessor::SetMulticastVideoAddress(const char* value) { set_text(kMoMulticastVideoAddress, value); }
const char* moOutputAccessor::MulticastAudioAddress() const { return text(kMoMulticastAudioAddress); }
void moOutputAccessor::SetMulticastAudioAddress(const char* value) { set_text(kMoMulticastAudioAddress, value); }
int32_t moOutputAccessor::MulticastTTL() const
{
	return int32(kMoMulticastTTL, kDefaultMulticastTTL, kDefaultMulticastTTL);
}
void moOutputAccessor::SetMulticastTTL(int32_t ttl) { set_int32(kMoMulticastTTL, ttl); }

const char* moOutputAccessor::FlashOutputFileExtension() const
{
	return fRecord != nullptr ? fRecord->AsCString(kFlashExtension, nullptr) : nullptr;
}

void moOutputAccessor::SetFlashOutputFileExtension(const char* value)
{
	if (fRecord != nullptr)
		fRecord->SetCString(kFlashExtension, value);
}

// Gives 0 for an unbound accessor and for a record without an ID, so 0 cannot be relied on as a
// real ID.
uint32_t moOutputAccessor::OutputUniqueID() const
{
	return fRecord != nullptr ? fRecord->AsUInt32(kUniqueID, 0) : 0;
}

// Also tags the record as an output, whether it is being enabled or disabled, so this call changes
// more than the flag.
void moOutputAccessor::SetOutputEnabled(bool enabled)
{
	if (fRecord == nullptr)
		return;
	fRecord->SetCString(kVarXMLTag, "output");
	fRecord->SetBool(kMoOutEnabled, enabled);
}

// The match is exact, including case. A null on either side gives false, so a missing branding
// does not match a null argument.
bool moOutputAccessor::IsOutputBranding(const char* value) const
{
	const char* branding = OutputBranding();
	return branding != nullptr && value != nullptr && std::strcmp(branding, value) == 0;
}

// The output type is tested first, so a transport value stored on a disk output does not count.
// The built-in server is accepted along with the two announce transports.
bool moOutputAccessor::IsRTSPAnnounceTransport() const
{
	if (fRecord == nullptr || OutputType() != kMoOutputNetworkStream)
		return false;
	const int32_t transport = StreamingTransport();
	return transport == kMoTransportAnnounce || transport == kMoTransportAnnounceTCP ||
		transport == kMoTransportBuiltInServer;
}

// Returns false when there is no URL, leaving `host` untouched, or when neither reading of the URL
// parses. Only the host is requested; the other parts are passed as null.
bool moOutputAccessor::GetHostname(zString& host) const
{
	const char* url = URL();
	if (url == nullptr)
		return false;
	return split_url(url, [&host](const char* text) {
		return zURLString::Get(text, nullptr, &host, nullptr, nullptr, nullptr, nullptr);
	});
}

// Always returns a usable number: a missing or unparsable URL, or a port of zero or less, gives
// kDefaultRTSPPort.
int32_t moOutputAccessor::GetRTSPPort() const
{
	const char* url = URL();
	if (url == nullptr)
		return kDefaultRTSPPort;
	int32_t port = 0;
	const bool split = split_url(url, [&port](const char* text) {
		return zURLString::Get(text, nullptr, nullptr, nullptr, &port, nullptr, nullptr);
	});
	// 21 is the standard FTP port, and split_url may have read the URL as an FTP location, so it
	// is not taken for an RTSP port. A URL naming port 8554 returns 8554, but one that names 21
	// outright gets the default.
	if (!split || port <= 0 || port == 21)
		return kDefaultRTSPPort;
	return port;
}

void moOutputAccessor::Print() const
{
	// Passes the password's ID so that its value is masked in the trace.
	if (fRecord != nullptr)
		mo_print_record(*fRecord, kMoOutPassword);
}

// The first child of the wanted type wins, so later ones of the same type are not reached. On
// success the accessor points into `outputs`, and changes made through it land in that list. When
// nothing matches and `create` is false, the accessor keeps its earlier binding.
int32_t moOutputAccessor::FindOutputForType(zRecord& outputs, moOutputAccessor& accessor,
	int32_t type, bool create)
{
	for (int32_t i = 0; i < outputs.ChildCount(); i++) {
		zRecord* child = outputs.Child(uint32_t(i));
		// A child with no type set counts as type 0, so a search for type 0 finds it.
		if (child->AsInt32(kMoOutType, 0) == type) {
			accessor.set(*child);
			return 0;
		}
	}
	if (!create)
		return moerr_no_output_of_type;
	// The new child holds only its type; its other settings read as their missing-value fallbacks
	// until someone sets them.
	zRecord* output = new zRecord;
	output->SetInt32(kMoOutType, type);
	outputs.AddChild(output);
	accessor.set(*output);
	return 0;
}

// As with moOutputAccessor, the record's contents are copied and the binding stays. An unbound
// side or a shared record makes this a no-op.
moOutputAnnotations& moOutputAnnotations::operator=(const moOutputAnnotations& other)
{
	if (fRecord != nullptr && other.fRecord != nullptr && fRecord != other.fRecord)
		fRecord->Copy(*other.fRecord, true, true);
	return *this;
}

moOutputAnnotations& moOutputAnnotations::operator=(const zRecord& other)
{
	if (fRecord != nullptr && fRecord != &other)
		fRecord->Copy(other, true, true);
	return *this;
}

namespace {

// Null covers both an unbound object and an annotation that was never set.
const char* annotation(const zRecord* record, zVarID id)
{
	return record != nullptr ? record->AsCString(id, nullptr) : nullptr;
}

// Without a bound record the value is dropped and the caller is not told.
void set_annotation(zRecord* record, zVarID id, const char* value)
{
	if (record != nullptr)
		record->SetCString(id, value);
}

}  // namespace

const char* moOutputAnnotations::Title() const { return annotation(fRecord, kMoOutTitle); }
void moOutputAnnotations::SetTitle(const char* value) { set_annotation(fRecord, kMoOutTitle, value); }
const char* moOutputAnnotations::Info() const { return annotation(fRecord, kMoOutInfo); }
void moOutputAnnotations::SetInfo(const char* value) { set_annotation(fRecord, kMoOutInfo, value); }
const char* moOutputAnnotations::Copyright() const { return annotation(fRecord, kMoOutCopyright); }
void moOutputAnnotations::SetCopyright(const char* value) { set_annotation(fRecord, kMoOutCopyright, value); }
const char* moOutputAnnotations::Author() const { return annotation(fRecord, kMoOutAuthor); }
void moOutputAnnotations::SetAuthor(const char* value) { set_annotation(fRecord, kMoOutAuthor, value); }

void moOutputAnnotations::Print() const
{
	// The whole record is printed, not just the four annotations, so the password is masked here
	// too in case the record holds output settings.
	if (fRecord != nullptr)
		mo_print_record(*fRecord, kMoOutPassword);
}
