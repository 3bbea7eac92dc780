#include "ffReferenceMovie.h"

#include <cstring>

#include "ffSummary.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zRecord.h"

namespace {

constexpr size_t kAtomHeader = 8;
constexpr uint32_t kDataReferenceURL = 'url ';
constexpr uint16_t kLanguageEnglish = 0;
constexpr int32_t kRateUnit = 10;  // bits per second of one 'rmdr' step

void put32(std::vector<uint8_t>& out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}

void put16(std::vector<uint8_t>& out, uint16_t value)
{
	out.push_back(uint8_t(value >> 8));
	out.push_back(uint8_t(value));
}

// Starts an atom of the type; finish_atom writes its size once its
// contents are in.
size_t begin_atom(std::vector<uint8_t>& out, uint32_t type)
{
	const size_t start = out.size();
	put32(out, 0);
	put32(out, type);
	return start;
}

bool finish_atom(std::vector<uint8_t>& out, size_t start)
{
	const size_t size = out.size() - start;
	if (size > UINT32_MAX)
		return false;
	for (int i = 0; i < 4; i++)
		out[start + size_t(i)] = uint8_t(size >> (24 - 8 * i));
	return true;
}

// The data rate the stream needs, in the atom's units: its encoder's
// estimate, 0 when it has none.
uint32_t data_rate(const zRecord* encoder)
{
	int32_t bits = 0;
	if (encoder == nullptr || ffEstimatedBitRate(*encoder, &bits) < 0 || bits < 0)
		return 0;
	return uint32_t(bits / kRateUnit);
}

bool put_stream(std::vector<uint8_t>& out, const mo_reference_stream& stream)
{
	const size_t length = std::strlen(stream.url) + 1;
	if (length > UINT32_MAX - 64)
		return false;
	const size_t descriptor = begin_atom(out, 'rmda');
	const size_t reference = begin_atom(out, 'rdrf');
	put32(out, 0);  // version and flags
	put32(out, kDataReferenceURL);
	put32(out, uint32_t(length));
	out.insert(out.end(), stream.url, stream.url + length);
	if (!finish_atom(out, reference))
		return false;
	const size_t rate = begin_atom(out, 'rmdr');
	put32(out, 0);  // version and flags
	put32(out, data_rate(stream.encoder));
	return finish_atom(out, rate) && finish_atom(out, descriptor);
}

// The annotations as text user data ('©nam' ...), each one only when set.
bool put_annotations(std::vector<uint8_t>& out, const zRecord& record)
{
	const moOutputAnnotations annotations(record);
	const struct {
		uint32_t type;
		const char* text;
	} kItems[] = {
		{ 0xA96E616D, annotations.Title() },      // ©nam
		{ 0xA9617574, annotations.Author() },     // ©aut
		{ 0xA9637079, annotations.Copyright() },  // ©cpy
		{ 0xA9696E66, annotations.Info() },       // ©inf
	};
	const size_t data = begin_atom(out, 'udta');
	for (const auto& item : kItems) {
		if (item.text == nullptr || item.text[0] == '\0')
			continue;
		const size_t length = std::strlen(item.text);
		if (length > UINT16_MAX)
			return false;
		const size_t atom = begin_atom(out, item.type);
		put16(out, uint16_t(length));
		put16(out, kLanguageEnglish);
		out.insert(out.end(), item.text, item.text + length);
		finish_atom(out, atom);
	}
	return finish_atom(out, data);
}

}  // namespace

int32_t ffReferenceMovieBytes(const mo_reference_stream* streams, int32_t count, const zRecord* annotations,
	std::vector<uint8_t>& out)
{
	out.clear();
	if (streams == nullptr || count <= 0)
		return zerr_bad_argument;
	for (int32_t i = 0; i < count; i++) {
		if (streams[i].url == nullptr || streams[i].url[0] == '\0')
			return zerr_bad_argument;
	}
	const size_t movie = begin_atom(out, 'moov');
	const size_t references = begin_atom(out, 'rmra');
	for (int32_t i = 0; i < count; i++) {
		if (!put_stream(out, streams[i]))
			return zerr_bad_argument;
	}
	bool fits = finish_atom(out, references);
	if (fits && annotations != nullptr)
		fits = put_annotations(out, *annotations);
	if (!fits || !finish_atom(out, movie)) {
		out.clear();
		return zerr_bad_argument;
	}
	return 0;
}

int32_t ffQuickTimeUtils::WriteReferenceMovie(const char* path, const char* url, const zRecord* annotations,
	const moMediaRecord*)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	const mo_reference_stream stream{ url, nullptr };
	std::vector<uint8_t> bytes;
	if (int32_t err = ffReferenceMovieBytes(&stream, 1, annotations, bytes); err < 0)
		return err;
	return zFileStream::SaveAtomically(path, bytes.data(), bytes.size());
}

int32_t ffQuickTimeUtils::WriteReferenceMovieForList(const char* path, const mo_reference_stream* streams,
	int32_t count)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	std::vector<uint8_t> bytes;
	if (int32_t err = ffReferenceMovieBytes(streams, count, nullptr, bytes); err < 0)
		return err;
	return zFileStream::SaveAtomically(path, bytes.data(), bytes.size());
}
