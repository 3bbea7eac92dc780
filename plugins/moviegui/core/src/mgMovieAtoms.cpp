/*
 * Builds a reference movie: a movie atom listing several streams, each with its address and the
 * data rate it needs. mgReferenceMovieBytes checks the whole list first, then has put_stream
 * append one descriptor per stream in the order given, and adds the annotations last. The rates
 * come from mgQTUtils::GetEstimatedBitRate on each stream's encoder record.
 */
#include "mgMovieAtoms.h"

#include <cstring>

#include "mgAtomWriter.h"
#include "mgQTUtils.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kDataReferenceURL = 'url ';
constexpr int32_t kRateUnit = 10;  // bits per second of one 'rmdr' step

// The data rate the stream needs, in the atom's units: its encoder's
// estimate, 0 when it has none.
uint32_t data_rate(const zRecord* encoder)
{
	int32_t bits = 0;
	if (encoder == nullptr || mgQTUtils::GetEstimatedBitRate(*encoder, &bits) < 0 || bits < 0)
		return 0;
	// An estimate of 128000 bits per second is written as 12800; a remainder is dropped.
	return uint32_t(bits / kRateUnit);
}

bool put_stream(std::vector<uint8_t>& out, const mo_reference_stream& stream)
{
	// The terminating zero is counted and written with the address. The limit below leaves room
	// for the fields around it in a 32-bit atom size.
	const size_t length = std::strlen(stream.url) + 1;
	if (length > UINT32_MAX - 64)
		return false;
	const size_t descriptor = mgBeginAtom(out, 'rmda');
	const size_t reference = mgBeginAtom(out, 'rdrf');
	mgPut32(out, 0);  // version and flags
	mgPut32(out, kDataReferenceURL);
	mgPut32(out, uint32_t(length));
	out.insert(out.end(), stream.url, stream.url + length);
	if (!mgFinishAtom(out, reference))
		return false;
	const size_t rate = mgBeginAtom(out, 'rmdr');
	mgPut32(out, 0);  // version and flags
	mgPut32(out, data_rate(stream.encoder));
	return mgFinishAtom(out, rate) && mgFinishAtom(out, descriptor);
}

}  // namespace

int32_t mgReferenceMovieBytes(const mo_reference_stream* streams, int32_t count, const zRecord* annotations,
	std::vector<uint8_t>& out)
{
	out.clear();
	if (streams == nullptr || count <= 0)
		return zerr_bad_argument;
	// Checked before anything is written, and needed by put_stream, which takes the length of the
	// address without a null test.
	for (int32_t i = 0; i < count; i++) {
		if (streams[i].url == nullptr || streams[i].url[0] == '\0')
			return zerr_bad_argument;
	}
	const size_t movie = mgBeginAtom(out, 'moov');
	const size_t references = mgBeginAtom(out, 'rmra');
	for (int32_t i = 0; i < count; i++) {
		if (!put_stream(out, streams[i]))
			return zerr_bad_argument;
	}
	bool fits = mgFinishAtom(out, references);
	// Without annotations the user data atom is left out altogether.
	if (fits && annotations != nullptr) {
		const size_t data = mgBeginAtom(out, 'udta');
		fits = mgPutAnnotations(out, *annotations) && mgFinishAtom(out, data);
	}
	if (!fits || !mgFinishAtom(out, movie)) {
		out.clear();
		return zerr_bad_argument;
	}
	return 0;
}
