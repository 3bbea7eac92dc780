#pragma once
#include <cstdint>

#include "zStringID.h"

// The field IDs of the engine's records (theater events, source records,
// chroma-key settings). Code reads and writes fields by these IDs; XML
// documents carry the names, which the engine module registers at boot.

constexpr zVarID kRoFieldStartTime = 'rstt';
constexpr zVarID kRoFieldEndTime = 'rett';
constexpr zVarID kRoFieldEventType = 'rety';
constexpr zVarID kRoFieldSourceID = 'rsid';
constexpr zVarID kRoFieldLaunchedTime = 'rlti';
constexpr zVarID kRoFieldAliasSourceID = 'rAid';
constexpr zVarID kRoFieldActionTime = 'ract';
constexpr zVarID kRoFieldActionDuration = 'racd';
constexpr zVarID kRoFieldActionFlags = 'racf';
constexpr zVarID kRoFieldSceneID = 'rsci';
constexpr zVarID kRoFieldChannelID = 'rchi';
constexpr zVarID kRoFieldZorder = 'rzor';
constexpr zVarID kRoFieldMarker = 'rmak';
constexpr zVarID kRoFieldDebugSourceName = 'rdeb';
constexpr zVarID kRoFieldInvisible = 'rvis';
constexpr zVarID kRoFieldUniqueID = 'runi';
// A channel's object: given when the channel's source is chosen, copied
// with the shot. A take moves an object only into the one that carries
// the same id, that of a shot made from its own.
constexpr zVarID kRoFieldObjectID = 'robj';
constexpr zVarID kRoFieldName = 'name';
constexpr zVarID kRoFieldValue = 'valu';
constexpr zVarID kRoFieldVectorXy = 'veXY';
constexpr zVarID kRoFieldVectorZw = 'veZW';
constexpr zVarID kRoFieldDefaultAction = 'rdef';
constexpr zVarID kRoFieldMediaIn = 'rmso';
constexpr zVarID kRoFieldMediaOut = 'rmst';
constexpr zVarID kRoFieldTimestamp = 'time';
constexpr zVarID kRoFieldWidth = 'wdth';
constexpr zVarID kRoFieldHeight = 'hght';
constexpr zVarID kRoFieldPlayFlags = 'rpyf';
constexpr zVarID kRoFieldRoMediaType = 'rmet';
constexpr zVarID kRoFieldRoPlayhead = 'rmph';
constexpr zVarID kRoFieldChromaConfigID = 'rcid';
constexpr zVarID kRoFieldGuid = 'ragu';
constexpr zVarID kRoFieldVolume = 'ravl';
constexpr zVarID kRoFieldMute = 'ravm';
constexpr zVarID kRoFieldTransitionSeed = 'rtsd';
constexpr zVarID kRoFieldRoRespectAspectRatio = 'roAR';
constexpr zVarID kRoFieldRoUserScale = 'rUSp';
constexpr zVarID kRoFieldCkVersion = 'ckVr';
constexpr zVarID kRoFieldCkConfigured = 'ckOK';
constexpr zVarID kRoFieldCkActive = 'ckAc';
constexpr zVarID kRoFieldCkUserColor = 'ckUC';
constexpr zVarID kRoFieldCkKeyCb = 'ckCb';
constexpr zVarID kRoFieldCkKeyCr = 'ckCr';
constexpr zVarID kRoFieldCkKeyAngle = 'ckAn';
constexpr zVarID kRoFieldCkKeyCutoff = 'ckKx';
constexpr zVarID kRoFieldCkLumaClipLo = 'ckLo';
constexpr zVarID kRoFieldCkLumaClipHi = 'ckHi';
constexpr zVarID kRoFieldCkBlackClip = 'ckBl';
constexpr zVarID kRoFieldCkSourceEncoding = 'ckEn';
constexpr zVarID kRoFieldCkSourceEncodingWidth = 'ckEw';
constexpr zVarID kRoFieldCkEdgeBlendActive = 'ckEB';
constexpr zVarID kRoFieldDeviceAspectRatio = 'DvAR';

// Link events carry this ID; it has no registered name.
constexpr zVarID kRoFieldLinkID = 'rlid';

// One registered field: its ID and the name documents use.
struct roFieldName {
	zVarID id;
	const char* name;
};

// Every field the engine registers, in registration order.
extern const roFieldName kRoFieldNames[];
extern const int32_t kRoFieldNameCount;
