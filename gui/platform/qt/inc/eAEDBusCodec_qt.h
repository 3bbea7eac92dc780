#pragma once
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <cstdint>

#include "eAEDesc.h"

// One descriptor on the bus: its type code and its data, (u type, v data).
// Scalars travel as D-Bus types ('long' i, 'shor' n, 'bool' b, text s,
// four-character codes u) or as bytes (ay); 'list' as a(uv); 'reco' and
// 'obj ' as a{u(uv)}.
struct eAEWireDesc {
	uint type = 0;
	QDBusVariant data;
};
Q_DECLARE_METATYPE(eAEWireDesc)
QDBusArgument& operator<<(QDBusArgument& out, const eAEWireDesc& desc);
const QDBusArgument& operator>>(const QDBusArgument& in, eAEWireDesc& desc);

using eAEWireList = QList<eAEWireDesc>;
using eAEWireRecord = QMap<uint, eAEWireDesc>;
// The parameters or results of an event: keyword to a descriptor.
using eAEWireParams = QMap<uint, QDBusVariant>;

// Turns bus values into descriptors and back for the remote-access door.
// Whatever comes in is checked: nesting at most kMaxDepth containers, at
// most kMaxCallBytes of data and items in one call, and none of the
// program's private token types. Main thread.
class eAEDBusCodec_qt {
public:
	static constexpr int32_t kMaxDepth = 32;
	static constexpr int64_t kMaxCallBytes = 1 << 20;
	static constexpr int32_t kErrRefused = -1700;

	// Registers the bus types; any thread, any number of times.
	static void RegisterTypes();

	// The event record of a call's parameters; kErrRefused, with why set,
	// for anything malformed or beyond the limits.
	static int32_t DecodeParams(const eAEWireParams& params, eAEDesc& event, const char** why);
	// The reply's items as results. Private tokens never leave: such an
	// item, or one nested too deep, is left out.
	static eAEWireParams EncodeReply(const eAEDesc& reply);

	static int32_t Decode(const eAEWireDesc& wire, int32_t depth, int64_t& budget, eAEDesc& out, const char** why);
	static bool Encode(const eAEDesc& desc, int32_t depth, eAEWireDesc& out);
};
