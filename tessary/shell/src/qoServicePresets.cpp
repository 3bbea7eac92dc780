/*
 * Builds the output records for a broadcast and installs the service's encoder presets from an XML
 * file. build_broadcast_outputs produces one network output and one file output, and puts the
 * values that belong to a single run in a separate record; put_run_values copies those into the
 * network output. Presets are taken only from a file whose MD5 matches the digest expected for it.
 */
#include "qoServicePresets.h"

#include <sys/random.h>

#include <cstdint>
#include <cstring>

#include "bExportPresets.h"
#include "moOutputAccessor.h"
#include "moServiceOutputKeys.h"
#include "qoDocument.h"
#include "qoServiceAccount.h"
#include "qoServicePresetDigests.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zMD5.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTime.h"
#include "zXML.h"

namespace {

constexpr const char* kOutputTag = "output";
constexpr const char* kServiceBranding = "glimova";
constexpr const char* kUserAgent = "QuorvelGLIMOVA/FM 1.0";
constexpr const char* kServiceApplication = "broadcaster";
constexpr const char* kLocationFormat = "broadcaster/live%ld";
constexpr int32_t kStreamNumbers = 1000;  // the stream name's number runs from 0 to 999
constexpr const char* kMetadataDescription = "description";
constexpr const char* kRecordedOnFormat = "Recorded on %s";
constexpr uint32_t kParseOptions = 1;
constexpr const char* kPresetNameKey = "name";

// Values of the kernel's random source, each 0 to 2^31 - 1.
int32_t random_values(uint32_t* values, size_t count)
{
	const size_t bytes = count * sizeof(uint32_t);
	// A short read counts as failure too, so success means that each value was filled.
	if (getrandom(values, bytes, 0) != ssize_t(bytes))
		return zerr_unavailable;
	// Clearing the top bit keeps the values from turning negative when converted to int32_t.
	for (size_t i = 0; i < count; i++)
		values[i] &= 0x7FFFFFFFu;
	return 0;
}

// Returns a new record, which build_broadcast_outputs hands to its outputs. The stream number goes
// into both location and prefix: 42 gives broadcaster/live42 and 42.
zRecord* network_output(const qoServiceAccount& account, const char* preset, int32_t streamNumber)
{
	auto* output = new zRecord(kOutputTag);
	output->SetBool(kMoOutEnabled, true);
	output->SetCString(kMoOutPresetName, preset);
	output->SetInt32(kMoOutType, kMoOutputNetworkStream);
	output->SetInt32(kMoOutTransport, kMoTransportService);
	output->SetCString(kMoOutURL, account.GetServerURL());
	zString location;
	output->SetCString(kMoOutLocation, location.sprintf(kLocationFormat, long(streamNumber)));
	output->SetCString(kMoOutBranding, kServiceBranding);
	output->SetCString(kMoServiceUserAgent, kUserAgent);
	output->SetCString(kMoServiceConnectionType, kServiceApplication);
	output->SetCString(kMoServiceApplication, kServiceApplication);
	output->SetInt32(kMoServiceStreamNamePrefix, streamNumber);
	output->SetInt32(kMoServiceCallbackWhat, int32_t(kModuleNoticeWhat));
	output->SetCString(kMoServiceStartPublish, "startPublish");
	output->SetCString(kMoServiceStopPublish, "stopPublish");
	output->SetCString(kMoServicePublishParameter, "");
	return output;
}

zRecord* file_output(const zRecord& settings, const char* preset)
{
	auto* output = new zRecord(kOutputTag);
	output->SetBool(kMoOutEnabled, true);
	output->SetCString(kMoOutPresetName, preset);
	output->SetBool(kMoOutAutoIncrementFileName, true);
	output->SetInt32(kMoOutType, kMoOutputDiskFile);
	output->SetCString(kMoOutURL, settings.AsCString(kRecordingPathKey, kDefaultRecordingPath));
	return output;
}

bool is_service_output(const zRecord& output)
{
	// Matches what network_output makes; put_run_values relies on this to leave file outputs
	// alone.
	return output.AsInt32(kMoOutType, 0) == kMoOutputNetworkStream &&
		output.AsInt32(kMoOutTransport, 0) == kMoTransportService;
}

}  // namespace

int32_t make_rpin(zString& out)
{
	// Emptied first, so a failure leaves no old value behind.
	out.SetString("");
	uint32_t values[2] = {};
	if (int32_t err = random_values(values, 2); err < 0)
		return err;
	out.sprintf("rpin.%ld.%ld", long(values[0]), long(values[1]));
	return 0;
}

int32_t build_broadcast_outputs(const zRecord& settings, const qoServiceAccount& account, int32_t observerID,
	zRecord& outputs, zRecord& runValues)
{
	// Both records start empty, so after a failure they hold nothing from an earlier run.
	outputs.MakeEmpty();
	runValues.MakeEmpty();
	uint32_t stream = 0;
	if (int32_t err = random_values(&stream, 1); err < 0)
		return err;
	// A stored value is reused; a new one goes only into runValues, because settings is const
	// here. To keep it from run to run, the caller has to store one made by make_rpin.
	zString rpin(settings.AsCString(kRpinKey, ""));
	if (rpin.Length() == 0) {
		if (int32_t err = make_rpin(rpin); err < 0)
			return err;
	}
	const char* preset = settings.AsCString(kBroadcastPresetKey, kBroadcastDefaultPreset);
	// The remainder picks a number from 0 to 999; 1234567 gives 567.
	outputs.AddChild(network_output(account, preset, int32_t(stream % kStreamNumbers)));
	outputs.AddChild(file_output(settings, preset));

	const char* session = account.GetSessionID();
	runValues.SetCString(kMoServiceRpin, rpin.String());
	runValues.SetCString(kMoServiceSessionID, session != nullptr ? session : "");
	runValues.SetInt32(kMoServiceCallbackObserver, observerID);
	return 0;
}

void put_run_values(const zRecord& runValues, zRecord& outputs)
{
	for (zRecord* output : outputs.Children()) {
		if (!is_service_output(*output))
			continue;
		// Values absent from runValues leave the output's own as they are.
		if (runValues.ExistsName(kMoServiceRpin))
			output->SetCString(kMoServiceRpin, runValues.AsCString(kMoServiceRpin, ""));
		if (runValues.ExistsName(kMoServiceSessionID))
			output->SetCString(kMoServiceSessionID, runValues.AsCString(kMoServiceSessionID, ""));
		if (runValues.ExistsName(kMoServiceCallbackObserver))
			output->SetInt32(kMoServiceCallbackObserver, runValues.AsInt32(kMoServiceCallbackObserver, 0));
	}
}

void reset_recording_metadata(zRecord& metadata, int64_t now)
{
	metadata.MakeEmpty();
	zString date;
	zTime::AsDateString(date, now);
	zString description;
	metadata.SetCString(kMetadataDescription, description.sprintf(kRecordedOnFormat, date.String()));
}

qoServicePresetFile service_preset_file(uint32_t documentType)
{
	// File and digest belong together: a changed file needs a changed digest, or
	// load_service_presets refuses it.
	if (documentType == qoDocument::kTypeServicePro)
		return { "glimova_preset_settings_pro.xml", kServicePresetsProDigest };
	return { "glimova_preset_settings.xml", kServicePresetsDigest };
}

bool preset_file_digest_matches(const void* bytes, size_t length, const char* expected)
{
	// Room for 32 hex digits and the terminator. The comparison below is case-sensitive, so
	// expected must use the same letter case as the hash function.
	char digest[33] = {};
	if (expected == nullptr || md5_make_hash_return_hex(bytes != nullptr ? bytes : "", length, digest) != 0)
		return false;
	return std::strcmp(digest, expected) == 0;
}

int32_t load_service_presets(const char* path, const char* expectedDigest, bExportPresets& presets)
{
	zBuffer bytes;
	if (path == nullptr || zFileStream::ReadEntireFile(path, &bytes) != 0)
		return zerr_not_found;
	// The parser takes its length as int32_t, so a larger buffer is refused before the cast.
	if (bytes.Length() > uint32_t(INT32_MAX) ||
		!preset_file_digest_matches(bytes.Data(), bytes.Length(), expectedDigest))
		return zerr_failed;
	zRecord root;
	if (zXML::ParseBuffer(kParseOptions, &root, reinterpret_cast<const char*>(bytes.Data()),
			int32_t(bytes.Length())) != 0)
		return zerr_failed;
	for (const zRecord* child : root.Children()) {
		const char* name = child->AsCString(kPresetNameKey, nullptr);
		const zRecord* encoder = child->Child(0);
		if (name == nullptr || encoder == nullptr)
			continue;
		// Deleting first lets the new preset replace one of the same name. Each return on failure
		// comes before this loop, so presets changes only once the whole file has been parsed.
		presets.DeletePreset(name);
		presets.AddPreset(name, encoder, nullptr);
	}
	return 0;
}
