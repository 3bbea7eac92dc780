#pragma once
#include "zStringID.h"

// Record keys of assets, criteria and lists. The document library's module
// registers their field names at start-up (bModule.h); the media keys
// ('mvid', 'maut', 'mvit') and 'runi' belong to the libraries below.
constexpr zVarID kKeyUrl = 'url.';
constexpr zVarID kKeyType = 'type';
constexpr zVarID kKeyMediaType = 'medt';
constexpr zVarID kKeyName = 'name';
constexpr zVarID kKeyIconState = 'icSt';
constexpr zVarID kKeyResolvedPath = 'rpth';
constexpr zVarID kKeyFilterOperator = 'bfop';
constexpr zVarID kKeyShotID = 'bsid';
constexpr zVarID kKeyFilterChanged = 'fchg';
constexpr zVarID kKeyInputCount = '#inp';
constexpr zVarID kKeyTimestamp = 'time';
constexpr zVarID kKeyVeilTrackCount = 'bvtc';
constexpr zVarID kKeyAlphaTrackCount = 'batc';
constexpr zVarID kKeyCreatedForLayer = 'bcly';
constexpr zVarID kKeyBlankShot = 'bBSh';
constexpr zVarID kKeyDontSave = 'bdot';
constexpr zVarID kKeyUnavailable = 'bunl';
constexpr zVarID kKeyLazyTracks = 'bLzY';
constexpr zVarID kKeyDataFlowState = 'DtSt';
constexpr zVarID kKeyDeviceAspectRatio = 'DvAR';
constexpr zVarID kKeyUniqueID = 'runi';
constexpr zVarID kKeyRecordIndex = 'ridx';  // a table's slot number, never compared nor copied
constexpr zVarID kKeyVideoTracks = 'mvid';
constexpr zVarID kKeyAudioTracks = 'maut';
constexpr zVarID kKeyStillImageTracks = 'mvit';

// The application's keys of a document's state: the shot last clicked and
// the transition duration. Files of earlier versions name the duration
// "duration" (kKeyTransitionDurationOldName).
constexpr zVarID kKeyLastClickedShot = 'qoSC';
constexpr zVarID kKeyTransitionDuration = 'qoDu';
// A shot's place in its layer's grid, one key per layer, as the operator
// orders the shots by dragging them.
constexpr zVarID kKeySortOnText = 'vsTx';
constexpr zVarID kKeySortOnOverlay = 'vsOv';
constexpr zVarID kKeySortOnNormal = 'vsNm';
constexpr zVarID kKeySortOnUnderlay = 'vsUn';
constexpr zVarID kKeySortOnAudio = 'vsAu';
constexpr char kKeyTransitionDurationOldName[] = "duration";

// Criteria sets and their preset items.
constexpr zVarID kKeyCurrentPreset = 'curr';
constexpr zVarID kKeyContainer = 'cont';
constexpr zVarID kKeyChecked = 'chk.';
constexpr uint32_t kContainerBase = 'base';
constexpr uint32_t kContainerPresets = 'pdat';

// Menu item records of the GUI framework's menu descriptions.
constexpr zVarID kKeyMenuTitle = 'titl';
constexpr zVarID kKeyMenuCommand = 'cmd.';

// Criteria operators ('bfop').
constexpr int32_t kFilterAnd = 0;
constexpr int32_t kFilterOr = 1;
constexpr int32_t kFilterNot = 2;

// Asset media types ('medt').
enum bMediaType : int32_t {
	kMediaNone = 0,
	kMediaFile = 1,
	kMediaLiveVideo = 2,
	kMediaLiveAudio = 3,
	kMediaLiveAudioVideo = 4,
	kMediaScene = 5,
	kMediaMatteTransition = 6,
	kMediaTitle = 7,
	kMediaTitleTemplate = 8,
	kMediaShot = 9,
	kMediaBlankShot = 11,
	kMediaEffectTransition = 12,
	kMediaFilter = 13,
	kMediaBorder = 14,
};
