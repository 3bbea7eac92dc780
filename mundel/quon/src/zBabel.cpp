#include "zBabel.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <utility>
#include <vector>

#include "zBuffer.h"
#include "zString.h"

namespace {

constexpr size_t kMaxWideScan = 409601;
constexpr const char* kNativeUTF32 =
	std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

const char* iconv_name(uint32_t code)
{
	switch (code) {
	case kBabelISOLatin1: return "ISO-8859-1";
	case kBabelMacJapanese: return "CP932";
	case kBabelMacRoman: return "MACINTOSH";
	case kBabelUTF8: return "UTF-8";
	case kBabelWindowsLatin1: return "CP1252";
	default: return nullptr;
	}
}

// Converters cost a module look-up to open, and glibc unloads a module
// (dlclose, racing with other threads' loads) soon after its last
// converter closes. So converters are opened once, kept in this pool for
// the life of the process and lent out one user at a time.
class zIconvPool {
public:
	static zIconvPool& Shared()
	{
		static zIconvPool pool;
		return pool;
	}

	~zIconvPool()
	{
		for (auto& [names, idle] : fIdle) {
			for (iconv_t cd : idle)
				iconv_close(cd);
		}
	}

	// (iconv_t)-1 when the pair cannot be converted.
	iconv_t Borrow(const char* to, const char* from)
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			std::vector<iconv_t>& idle = fIdle[{ to, from }];
			if (!idle.empty()) {
				iconv_t cd = idle.back();
				idle.pop_back();
				return cd;
			}
		}
		return iconv_open(to, from);
	}

	void Return(const char* to, const char* from, iconv_t cd)
	{
		iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
		std::lock_guard<std::mutex> lock(fLock);
		fIdle[{ to, from }].push_back(cd);
	}

private:
	std::mutex fLock;
	// Keyed by the names' addresses: they come from the constants above.
	std::map<std::pair<const char*, const char*>, std::vector<iconv_t>> fIdle;  // guarded by fLock
};

class zIconv {
public:
	zIconv(const char* to, const char* from)
		: fTo(to), fFrom(from), fCD(zIconvPool::Shared().Borrow(to, from))
	{
	}
	~zIconv()
	{
		if (IsOpen())
			zIconvPool::Shared().Return(fTo, fFrom, fCD);
	}
	zIconv(const zIconv&) = delete;
	zIconv& operator=(const zIconv&) = delete;

	bool IsOpen() const { return fCD != reinterpret_cast<iconv_t>(-1); }
	iconv_t Get() const { return fCD; }

private:
	const char* fTo;
	const char* fFrom;
	iconv_t fCD;
};

// Output room for iconv that grows on demand.
struct zIconvOutput {
	std::string bytes;
	size_t used = 0;

	char* at() { return bytes.data() + used; }
	size_t left() const { return bytes.size() - used; }
	void ensure(size_t room)
	{
		if (left() < room)
			bytes.resize(used + std::max(room, bytes.size()));
	}
};

// Decodes text into code points; false for a sequence that is invalid or
// cut short in the source encoding.
bool decode(const char* text, size_t length, const char* encoding, std::u32string* points)
{
	zIconv cd(kNativeUTF32, encoding);
	if (!cd.IsOpen())
		return false;
	char* in = const_cast<char*>(text);
	size_t inLeft = length;
	zIconvOutput out;
	out.ensure(4 * length + 4);
	while (inLeft > 0) {
		char* outAt = out.at();
		size_t outLeft = out.left();
		size_t done = iconv(cd.Get(), &in, &inLeft, &outAt, &outLeft);
		out.used = static_cast<size_t>(outAt - out.bytes.data());
		if (done != static_cast<size_t>(-1))
			break;
		if (errno != E2BIG)
			return false;
		out.ensure(4 * inLeft + 4);
	}
	points->assign(out.used / 4, 0);
	memcpy(points->data(), out.bytes.data(), out.used);
	return true;
}

// Encodes code points; a character the target lacks becomes the loss byte,
// or ends the text when there is none.
bool encode(const std::u32string& points, const char* encoding, char loss, std::string* bytes)
{
	zIconv cd(encoding, kNativeUTF32);
	if (!cd.IsOpen())
		return false;
	char* in = reinterpret_cast<char*>(const_cast<char32_t*>(points.data()));
	size_t inLeft = points.size() * sizeof(char32_t);
	zIconvOutput out;
	out.ensure(4 * points.size() + 16);
	while (inLeft > 0) {
		char* outAt = out.at();
		size_t outLeft = out.left();
		size_t done = iconv(cd.Get(), &in, &inLeft, &outAt, &outLeft);
		out.used = static_cast<size_t>(outAt - out.bytes.data());
		if (done != static_cast<size_t>(-1))
			break;
		if (errno == E2BIG) {
			out.ensure(inLeft + 16);
		} else if (errno == EILSEQ && loss != 0) {
			out.ensure(16);
			out.bytes[out.used++] = loss;
			in += sizeof(char32_t);
			inLeft -= sizeof(char32_t);
		} else {
			break;
		}
	}
	// Return a stateful target to its initial shift state.
	out.ensure(16);
	char* outAt = out.at();
	size_t outLeft = out.left();
	iconv(cd.Get(), nullptr, nullptr, &outAt, &outLeft);
	out.used = static_cast<size_t>(outAt - out.bytes.data());
	bytes->assign(out.bytes.data(), out.used);
	return true;
}

bool to_utf16(const char* text, std::u16string* units)
{
	size_t length = strlen(text);
	if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
		return false;
	units->assign(length, 0);
	int32_t made = 0;
	UErrorCode status = U_ZERO_ERROR;
	u_strFromUTF8(units->data(), static_cast<int32_t>(length), &made, text,
		static_cast<int32_t>(length), &status);
	if (U_FAILURE(status))
		return false;
	units->resize(static_cast<size_t>(made));
	return true;
}

bool is_ascii(const char* text)
{
	for (; *text != 0; ++text)
		if (static_cast<unsigned char>(*text) >= 0x80)
			return false;
	return true;
}

// The folding of texts that are all ASCII: they have nothing to decompose
// and no marks, and fold to their lower case.
int32_t compare_ascii(const char* a, const char* b, uint32_t flags)
{
	const bool ignoreCase = (flags & kBabelIgnoreCase) != 0;
	auto same = [ignoreCase](char x, char y) {
		if (ignoreCase) {
			x = (x >= 'A' && x <= 'Z') ? char(x - 'A' + 'a') : x;
			y = (y >= 'A' && y <= 'Z') ? char(y - 'A' + 'a') : y;
		}
		return x == y;
	};
	const size_t aLength = strlen(a);
	const size_t bLength = strlen(b);
	if (!(flags & kBabelContains) && aLength != bLength)
		return -1;
	for (size_t at = 0; at + bLength <= aLength; ++at) {
		size_t i = 0;
		while (i < bLength && same(a[at + i], b[i]))
			++i;
		if (i == bLength)
			return 0;
		if (!(flags & kBabelContains))
			break;
	}
	return -1;
}

// The text as UTF-16 in the form that the folding compares: decomposed
// for compatibility (composition and width never count), without its
// combining marks when diacritics are ignored, then case-folded (full
// Unicode folding) when case is ignored. Marks go before the folding, so
// a capital dotted I folds to a plain i.
bool fold(const char* text, uint32_t flags, std::u16string* folded)
{
	std::u16string units;
	if (!to_utf16(text, &units))
		return false;
	UErrorCode status = U_ZERO_ERROR;
	const UNormalizer2* decompose = unorm2_getNFKDInstance(&status);
	if (U_FAILURE(status))
		return false;
	const int32_t length = static_cast<int32_t>(units.size());
	int32_t needed = unorm2_normalize(decompose, units.data(), length, nullptr, 0, &status);
	if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
		return false;
	std::u16string decomposed(static_cast<size_t>(needed), 0);
	status = U_ZERO_ERROR;
	unorm2_normalize(decompose, units.data(), length, decomposed.data(), needed, &status);
	if (U_FAILURE(status))
		return false;
	if (flags & kBabelIgnoreDiacritics) {
		std::u16string bare;
		bare.reserve(decomposed.size());
		for (size_t at = 0; at < decomposed.size();) {
			UChar32 point;
			const size_t start = at;
			U16_NEXT(decomposed.data(), at, decomposed.size(), point);
			if (u_getCombiningClass(point) == 0)
				bare.append(decomposed, start, at - start);
		}
		decomposed.swap(bare);
	}
	if (!(flags & kBabelIgnoreCase)) {
		folded->swap(decomposed);
		return true;
	}
	const int32_t bareLength = static_cast<int32_t>(decomposed.size());
	status = U_ZERO_ERROR;
	needed = u_strFoldCase(nullptr, 0, decomposed.data(), bareLength, U_FOLD_CASE_DEFAULT, &status);
	if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
		return false;
	folded->assign(static_cast<size_t>(needed), 0);
	status = U_ZERO_ERROR;
	u_strFoldCase(folded->data(), needed, decomposed.data(), bareLength, U_FOLD_CASE_DEFAULT, &status);
	return U_SUCCESS(status);
}

}  // namespace

int32_t zBabel::Convert(zString* output, uint32_t target, const char* text, int32_t length,
	uint32_t source, const char* loss)
{
	if (output == nullptr || text == nullptr)
		return -1;
	size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
	std::string result;
	if (target == source) {
		result.assign(text, n);
	} else {
		const char* from = iconv_name(source);
		const char* to = iconv_name(target);
		std::u32string points;
		if (from == nullptr || to == nullptr || !decode(text, n, from, &points))
			return -1;
		if (!encode(points, to, loss != nullptr ? loss[0] : 0, &result))
			return -1;
	}
	if (result.empty() || result[0] == 0
		|| result.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1))
		return -1;
	output->SetString(result.data(), static_cast<int32_t>(result.size()));
	return 0;
}

int32_t zBabel::ConvertWideToUTF8(zString* output, const char16_t* chars, int32_t length)
{
	if (output == nullptr || chars == nullptr)
		return -1;
	size_t count = static_cast<size_t>(length);
	if (length < 0) {
		count = 0;
		while (count < kMaxWideScan && chars[count] != 0)
			++count;
	}
	if (count == 0 || chars[0] == 0) {
		output->SetString(nullptr);
		return 0;
	}
	if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 3))
		return -1;
	std::string utf8(3 * count, 0);
	int32_t made = 0;
	UErrorCode status = U_ZERO_ERROR;
	u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &made, chars,
		static_cast<int32_t>(count), &status);
	if (U_FAILURE(status))
		return -1;
	output->SetString(utf8.data(), made);
	return 0;
}

int32_t zBabel::ConvertToWide(zBuffer* output, const char* text, int32_t length, uint32_t code)
{
	const char* encoding = iconv_name(code);
	if (output == nullptr || text == nullptr || encoding == nullptr)
		return -1;
	size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
	std::u32string points;
	if (!decode(text, n, encoding, &points))
		return -1;
	std::u16string units;
	units.reserve(points.size() + 1);
	for (char32_t point : points) {
		if (point < 0x10000) {
			units += static_cast<char16_t>(point);
		} else {
			point -= 0x10000;
			units += static_cast<char16_t>(0xD800 + (point >> 10));
			units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
		}
	}
	units += char16_t{0};
	size_t bytes = units.size() * sizeof(char16_t);
	if (bytes > std::numeric_limits<uint32_t>::max())
		return -1;
	int32_t result = output->ResizeTo(static_cast<uint32_t>(bytes), 0);
	if (result == 0)
		memcpy(output->Data(), units.data(), bytes);
	return result;
}

int32_t zBabel::Compare(const char* a, const char* b, uint32_t flags)
{
	if (a == b)
		return 0;
	if (a == nullptr || b == nullptr)
		return 1;
	if (!(flags & (kBabelIgnoreCase | kBabelIgnoreDiacritics))) {
		if (flags & kBabelContains)
			return strstr(a, b) != nullptr ? 0 : 1;
		return strcmp(a, b);
	}

	if (is_ascii(a) && is_ascii(b))
		return compare_ascii(a, b, flags);
	std::u16string wa;
	std::u16string wb;
	if (!fold(a, flags, &wa) || !fold(b, flags, &wb))
		return -1;
	if (flags & kBabelContains)
		return wa.find(wb) != std::u16string::npos ? 0 : -1;
	return wa == wb ? 0 : -1;
}
