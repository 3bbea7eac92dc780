#pragma once
#include <cstdint>

class zRecord;

// Named reads and writes of one asset record's keys (bKeys.h), with the
// defaults an absent key reads as. The record is not owned; the caller
// holds whatever lock guards it.
class bAssetAccessor {
public:
	explicit bAssetAccessor(zRecord* record) : fRecord(record) {}

	zRecord* Record() const { return fRecord; }

	const char* Type() const;  // null when absent, as every text here
	void SetType(const char* type);
	const char* Name() const;
	void SetName(const char* name);
	int32_t MediaType() const;  // 0
	void SetMediaType(int32_t type);
	const char* UniqueId() const;
	void SetUniqueId(const char* id);
	const char* Url() const;
	void SetUrl(const char* url);
	int32_t ShotId() const;  // 0
	void SetShotId(int32_t id);
	int32_t CreatedForLayer() const;  // -1
	void SetCreatedForLayer(int32_t kind);
	bool IsBlankShot() const;
	void SetBlankShot(bool blank);
	bool DontSave() const;
	void SetDontSave(bool dontSave);
	bool IsUnavailable() const;
	void SetUnavailable(bool unavailable);
	int32_t DataFlowState() const;  // 0
	void SetDataFlowState(int32_t state);
	void SetDeviceAspectRatio(float ratio);
	int32_t InputCount() const;
	int32_t VeilTrackCount() const;
	int32_t StillImageTracks() const;
	int32_t AlphaTrackCount() const;
	int32_t AudioTracks() const;
	int32_t VideoTracks() const;
	void SetLazyTracks(int32_t count);

	// Drops what only a running session means ('icSt', 'bunl', 'bsid',
	// 'DtSt', 'DvAR'): the document writer applies it to what it saves.
	void StripRuntimeState();

private:
	zRecord* fRecord;
};
