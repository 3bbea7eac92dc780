/*
 * Translates eAEDesc descriptors to and from D-Bus values, where each descriptor travels as a pair
 * of its type code and a variant. Incoming calls enter at DecodeParams, which has Decode rebuild
 * each parameter recursively while one byte budget shrinks across the whole call. Replies leave
 * through EncodeReply, which has Encode walk the descriptor tree the other way. Both directions
 * refuse private token types and containers nested beyond kMaxDepth. RegisterTypes has to run
 * before QtDBus can marshal the wire types.
 */
#include "eAEDBusCodec_qt.h"

#include <QByteArray>
#include <QDBusMetaType>
#include <QString>
#include <cstring>

#include "eAEClass.h"

namespace {

// What one descriptor costs beside its data, so that a call of many
// empty items is bounded too.
constexpr int64_t kItemCost = 16;

bool is_text(uint32_t type)
{
	return type == eAEDesc::kText || type == eAEDesc::kUTF8;
}

bool is_code(uint32_t type)
{
	return type == eAEDesc::kTypeCode || type == eAEDesc::kEnumerated || type == eAEDesc::kProperty ||
		type == eAEDesc::kAbsoluteOrdinal;
}

// Only the pointer is stored in why, so the reason must be a string literal that outlives the
// call.
int32_t refuse(const char** why, const char* reason)
{
	if (why != nullptr)
		*why = reason;
	return eAEDBusCodec_qt::kErrRefused;
}

// The bytes of a scalar as it came: a D-Bus number, truth value, text or
// byte array. Anything else is refused.
bool scalar_bytes(const QVariant& value, QByteArray* out)
{
	switch (value.metaType().id()) {
	case QMetaType::Int: {
		const int32_t v = value.toInt();
		*out = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
		return true;
	}
	case QMetaType::UInt: {
		const uint32_t v = value.toUInt();
		*out = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
		return true;
	}
	case QMetaType::Short: {
		const int16_t v = int16_t(value.toInt());
		*out = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
		return true;
	}
	case QMetaType::Bool:
		*out = QByteArray(1, value.toBool() ? 1 : 0);
		return true;
	case QMetaType::QString:
		*out = value.toString().toUtf8();
		return true;
	case QMetaType::QByteArray:
		*out = value.toByteArray();
		return true;
	default:
		return false;
	}
}

// Picks the D-Bus type from the descriptor's type and its size together: a kLong of 4 bytes goes
// out as an int32, but one of any other size falls through to the byte array at the end, so its
// bytes still arrive unchanged.
QVariant scalar_value(const eAEDesc& desc)
{
	const uint32_t type = desc.DescriptorType();
	const std::vector<uint8_t>& data = desc.Data();
	const char* bytes = reinterpret_cast<const char*>(data.data());
	if (type == eAEDesc::kLong && data.size() == 4) {
		int32_t v;
		std::memcpy(&v, bytes, 4);
		return QVariant(v);
	}
	if (type == eAEDesc::kShort && data.size() == 2) {
		int16_t v;
		std::memcpy(&v, bytes, 2);
		// The cast keeps the variant a 16-bit value; a plain QVariant(v) would widen it to int,
		// and Decode would then give back 4 bytes instead of 2.
		return QVariant::fromValue(short(v));
	}
	if (type == eAEDesc::kBoolean && data.size() == 1)
		return QVariant(data[0] != 0);
	if (is_text(type))
		return QVariant(QString::fromUtf8(bytes, qsizetype(data.size())));
	if (is_code(type) && data.size() == 4) {
		uint32_t v;
		std::memcpy(&v, bytes, 4);
		return QVariant(v);
	}
	// A null descriptor without data also ends here as an empty byte array, since a D-Bus variant
	// must hold some value.
	return QVariant(QByteArray(bytes, qsizetype(data.size())));
}

}  // namespace

// The field order makes the signature (uv) that Decode and DecodeParams test for, so the reading
// operator below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& out, const eAEWireDesc& desc)
{
	out.beginStructure();
	out << desc.type << desc.data;
	out.endStructure();
	return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, eAEWireDesc& desc)
{
	in.beginStructure();
	in >> desc.type >> desc.data;
	in.endStructure();
	return in;
}

void eAEDBusCodec_qt::RegisterTypes()
{
	qDBusRegisterMetaType<eAEWireDesc>();
	qDBusRegisterMetaType<eAEWireList>();
	qDBusRegisterMetaType<eAEWireRecord>();
	qDBusRegisterMetaType<eAEWireParams>();
}

// Charges each descriptor to the caller's budget before looking inside it: the text "abc" costs 16
// + 3 = 19, and a list of two such texts 16 + 2 * 19 = 54. After a refusal out is left disposed.
int32_t eAEDBusCodec_qt::Decode(const eAEWireDesc& wire, int32_t depth, int64_t& budget, eAEDesc& out,
	const char** why)
{
	out.Dispose();
	budget -= kItemCost;
	if (budget < 0)
		return refuse(why, "the call is too large");
	if (eAEClass::IsPrivateTokenType(wire.type))
		return refuse(why, "a private token type cannot be sent");
	const QVariant value = wire.data.variant();
	const bool container = wire.type == eAEDesc::kList || wire.type == eAEDesc::kRecord ||
		wire.type == eAEDesc::kObjectSpecifier;
	if (!container) {
		QByteArray bytes;
		if (!scalar_bytes(value, &bytes))
			return refuse(why, "a value of an unknown D-Bus type");
		budget -= bytes.size();
		if (budget < 0)
			return refuse(why, "the call is too large");
		if (wire.type != eAEDesc::kNull)
			out.CreateDesc(wire.type, bytes.constData(), int32_t(bytes.size()));
		return 0;
	}
	// Only containers are held to the limit, so a scalar inside a container at kMaxDepth still
	// passes at depth kMaxDepth + 1.
	if (depth > kMaxDepth)
		return refuse(why, "descriptors nest too deep");
	// QtDBus hands over a received array or map still packed as a QDBusArgument, while simple
	// values are already unpacked in the variant.
	if (value.metaType() != QMetaType::fromType<QDBusArgument>())
		return refuse(why, "a container without its items");
	// Const matters: it selects the reading overloads of beginMapEntry and the end calls, where a
	// non-const argument would select the writing ones.
	const QDBusArgument items = value.value<QDBusArgument>();
	eAEDesc made;
	int32_t err = 0;
	if (wire.type == eAEDesc::kList) {
		if (items.currentSignature() != "a(uv)")
			return refuse(why, "a list must be a(uv)");
		made.CreateList();
		// Every begin has its end, also when an item is refused: the
		// reader of a container is freed by its end.
		items.beginArray();
		while (err == 0 && !items.atEnd()) {
			eAEWireDesc item;
			items >> item;
			eAEDesc decoded;
			err = Decode(item, depth + 1, budget, decoded, why);
			made.PutDesc(0, decoded);
		}
		items.endArray();
	} else {
		if (items.currentSignature() != "a{u(uv)}")
			return refuse(why, "a record must be a{u(uv)}");
		made.CreateRecord(wire.type);
		items.beginMap();
		while (err == 0 && !items.atEnd()) {
			uint key = 0;
			eAEWireDesc item;
			items.beginMapEntry();
			items >> key >> item;
			items.endMapEntry();
			eAEDesc decoded;
			err = Decode(item, depth + 1, budget, decoded, why);
			made.PutKeyDesc(key, decoded);
		}
		items.endMap();
	}
	// A refused item may have been put into made as an empty descriptor, so made is handed over
	// only when every item decoded.
	if (err == 0)
		out = std::move(made);
	return err;
}

// The budget is shared by all parameters, so many small ones are bounded like one large one. After
// a refusal the event still holds the parameters decoded earlier; use it only when the answer is
// 0.
int32_t eAEDBusCodec_qt::DecodeParams(const eAEWireParams& params, eAEDesc& event, const char** why)
{
	event.CreateRecord();
	int64_t budget = kMaxCallBytes;
	for (auto it = params.cbegin(); it != params.cend(); ++it) {
		const QVariant value = it.value().variant();
		if (value.metaType() != QMetaType::fromType<QDBusArgument>() ||
			value.value<QDBusArgument>().currentSignature() != "(uv)")
			return refuse(why, "each parameter must be a (uv) descriptor");
		const eAEWireDesc wire = qdbus_cast<eAEWireDesc>(value.value<QDBusArgument>());
		eAEDesc decoded;
		if (int32_t err = Decode(wire, 1, budget, decoded, why); err != 0)
			return err;
		event.PutKeyDesc(it.key(), decoded);
	}
	return 0;
}

// One item that cannot be encoded fails every container around it. The type is set before the
// checks, so out is meaningful only when the answer is true.
bool eAEDBusCodec_qt::Encode(const eAEDesc& desc, int32_t depth, eAEWireDesc& out)
{
	out.type = desc.DescriptorType();
	if (eAEClass::IsPrivateTokenType(out.type))
		return false;
	if (desc.IsList()) {
		if (depth > kMaxDepth)
			return false;
		eAEWireList items;
		for (int32_t i = 0; i < desc.Count(); i++) {
			eAEWireDesc item;
			if (!Encode(*desc.ItemAt(i), depth + 1, item))
				return false;
			items.append(item);
		}
		out.data = QDBusVariant(QVariant::fromValue(items));
		return true;
	}
	if (desc.IsRecord()) {
		if (depth > kMaxDepth)
			return false;
		eAEWireRecord items;
		for (int32_t i = 0; i < desc.Count(); i++) {
			eAEWireDesc item;
			if (!Encode(*desc.ItemAt(i), depth + 1, item))
				return false;
			items.insert(desc.KeyAt(i), item);
		}
		out.data = QDBusVariant(QVariant::fromValue(items));
		return true;
	}
	out.data = QDBusVariant(scalar_value(desc));
	return true;
}

// A parameter that cannot be encoded is left out and the others still go: of three parameters, one
// being a list with a private token inside, two are sent. Starting at depth 1, as DecodeParams
// does, gives both directions the same nesting limit.
eAEWireParams eAEDBusCodec_qt::EncodeReply(const eAEDesc& reply)
{
	eAEWireParams params;
	for (int32_t i = 0; i < reply.Count(); i++) {
		eAEWireDesc item;
		if (Encode(*reply.ItemAt(i), 1, item))
			params.insert(reply.KeyAt(i), QDBusVariant(QVariant::fromValue(item)));
	}
	return params;
}
