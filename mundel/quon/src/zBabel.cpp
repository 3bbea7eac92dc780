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
#include <unicode/ucol.h>
#include <unicode/ustring.h>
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

// One collator per folding choice and thread: a collator must not be used
// by two threads at once, and opening one per call costs more than a
// comparison.
class zCollators {
public:
	~zCollators()
	{
		for (UCollator* collator : fCollators) {
			if (collator != nullptr)
				ucol_close(collator);
		}
	}

	UCollator* For(uint32_t flags)
	{
		size_t slot = ((flags & (kBabelIgnoreCase | kBabelIgnoreDiacritics)) >> 1) - 1;
		if (fCollators[slot] == nullptr)
			fCollators[slot] = open(flags);
		return fCollators[slot];
	}

private:
	static UCollator* open(uint32_t flags)
	{
		UErrorCode status = U_ZERO_ERROR;
		UCollator* collator = ucol_open("", &status);
		if (U_FAILURE(status))
			return nullptr;
		ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
		// Width and case differences live at the third level, accents at
		// the second; the case level brings case back without accents.
		if (flags & kBabelIgnoreDiacritics) {
			ucol_setStrength(collator, UCOL_PRIMARY);
			if (!(flags & kBabelIgnoreCase))
				ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
		} else {
			ucol_setStrength(collator, UCOL_SECONDARY);
		}
		if (U_FAILURE(status)) {
			ucol_close(collator);
			return nullptr;
		}
		return collator;
	}

	UCollator* fCollators[3] = {};
};

bool collate_equal(UCollator* collator, const char16_t* a, size_t aLength, const char16_t* b,
	size_t bLength)
{
	return ucol_strcoll(collator, a, static_cast<int32_t>(aLength), b,
		static_cast<int32_t>(bLength)) == UCOL_EQUAL;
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

	thread_local zCollators collators;
	UCollator* collator = collators.For(flags);
	std::u16string wa;
	std::u16string wb;
	if (collator == nullptr || !to_utf16(a, &wa) || !to_utf16(b, &wb))
		return -1;
	if ((flags & kBabelContains) && wb.size() < wa.size()) {
		for (size_t at = 0; at + wb.size() <= wa.size(); ++at) {
			if (collate_equal(collator, wa.data() + at, wb.size(), wb.data(), wb.size()))
				return 0;
		}
		return -1;
	}
	return collate_equal(collator, wa.data(), wa.size(), wb.data(), wb.size()) ? 0 : -1;
}
