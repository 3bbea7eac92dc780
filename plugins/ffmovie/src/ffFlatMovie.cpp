#include "ffFlatMovie.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "ffFlatIndex.h"
#include "ffNetErrors.h"
#include "zErrors.h"

namespace {

// Bounds on what is read into memory: an index of a day's recording is
// tens of megabytes, a fragment's a few kilobytes.
constexpr uint64_t kMaxIndexBytes = uint64_t(256) << 20;
constexpr uint64_t kMaxFragmentBytes = uint64_t(16) << 20;

constexpr uint32_t kLargeHeaderBytes = 16;

void append_be(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--)
		out.push_back(uint8_t(value >> (8 * i)));
}

int32_t io_result(int error)
{
	return ffOutputResult(AVERROR(error != 0 ? error : EIO), false);
}

int32_t read_at(int descriptor, uint64_t at, uint8_t* data, size_t bytes)
{
	size_t done = 0;
	while (done < bytes) {
		const ssize_t step = ::pread(descriptor, data + done, bytes - done, off_t(at + done));
		if (step < 0 && errno == EINTR)
			continue;
		if (step < 0)
			return io_result(errno);
		if (step == 0)
			return zerr_unsupported_format;
		done += size_t(step);
	}
	return 0;
}

int32_t write_at(int descriptor, uint64_t at, const uint8_t* data, size_t bytes)
{
	size_t done = 0;
	while (done < bytes) {
		const ssize_t step = ::pwrite(descriptor, data + done, bytes - done, off_t(at + done));
		if (step < 0 && errno == EINTR)
			continue;
		if (step <= 0)
			return io_result(step < 0 ? errno : EIO);
		done += size_t(step);
	}
	return 0;
}

// The data written so far is on the disk, and the step's observer sees it.
int32_t sync_step(int descriptor, const std::function<void()>& onDisk)
{
	if (fdatasync(descriptor) != 0)
		return io_result(errno);
	if (onDisk)
		onDisk();
	return 0;
}

// The file read through a window: a fragment and the header of the mdat
// after it come in one read, which keeps the walk over an hour's
// fragments short when they are no longer cached.
class FlatWindow {
public:
	FlatWindow(int descriptor, uint64_t fileBytes) : fDescriptor(descriptor), fFileBytes(fileBytes) {}

	// bytes at the file's position at, valid until the next call.
	int32_t Read(uint64_t at, uint64_t bytes, const uint8_t** out)
	{
		*out = nullptr;
		if (at < fAt || at + bytes > fAt + fData.size()) {
			const uint64_t wanted = std::min(std::max(bytes, kWindowBytes), fFileBytes - at);
			fData.resize(size_t(wanted));
			if (int32_t err = read_at(fDescriptor, at, fData.data(), fData.size()); err < 0)
				return err;
			fAt = at;
		}
		*out = fData.data() + (at - fAt);
		return 0;
	}

private:
	static constexpr uint64_t kWindowBytes = 64 * 1024;

	const int fDescriptor;
	const uint64_t fFileBytes;
	uint64_t fAt = 0;
	std::vector<uint8_t> fData;
};

// A top-level box's header: its type, header and whole size, checked to
// fit in the size bytes left. A size of 0 runs to the end.
bool read_top_header(const uint8_t* data, uint64_t left, uint32_t* type, uint32_t* header, uint64_t* boxBytes)
{
	const size_t readable = size_t(std::min<uint64_t>(left, kLargeHeaderBytes));
	uint64_t bytes = 0;
	for (size_t i = 0; i < 4 && i < readable; i++)
		bytes = bytes << 8 | data[i];
	*type = 0;
	for (size_t i = 4; i < 8 && i < readable; i++)
		*type = *type << 8 | data[i];
	*header = 8;
	if (bytes == 1) {
		*header = kLargeHeaderBytes;
		bytes = 0;
		for (size_t i = 8; i < 16 && i < readable; i++)
			bytes = bytes << 8 | data[i];
		if (bytes == 0)
			return false;
	} else if (bytes == 0) {
		bytes = left;
	}
	*boxBytes = bytes;
	return readable >= *header && bytes >= *header && bytes <= left;
}

struct FlatLayout {
	uint64_t moovAt = 0;
	uint64_t moovBytes = 0;
	uint64_t mediaEnd = 0;  // the end of the last whole fragment
};

// A fragment read, waiting for the mdat after it that holds its samples.
struct PendingFragment {
	std::vector<uint8_t> bytes;
	uint64_t at = 0;
};

// Walks the top-level boxes: the index first, then the fragments, each a
// moof and the mdat with its samples, which go to the index. With
// ffFlatEnd::kMayBeCut the walk ends at the first box that is cut short
// (or empty: a size of 0), and a fragment whose media is not whole is left
// out.
int32_t read_layout(int descriptor, uint64_t fileBytes, ffFlatEnd end, FlatLayout* layout, ffFlatIndex* index)
{
	const bool mayBeCut = end == ffFlatEnd::kMayBeCut;
	FlatWindow window(descriptor, fileBytes);
	PendingFragment pending;
	uint64_t at = 0;
	while (at < fileBytes) {
		const uint8_t* header = nullptr;
		if (int32_t err = window.Read(at, std::min<uint64_t>(fileBytes - at, kLargeHeaderBytes), &header); err < 0)
			return err;
		uint32_t type = 0;
		uint32_t headerSize = 0;
		uint64_t bytes = 0;
		const bool whole = read_top_header(header, fileBytes - at, &type, &headerSize, &bytes);
		if (mayBeCut && (!whole || (header[0] | header[1] | header[2] | header[3]) == 0))
			break;
		if (!whole || (!pending.bytes.empty() && type != 'mdat'))
			return zerr_unsupported_format;
		if (type == 'moov' || type == 'moof') {
			const bool isIndex = type == 'moov';
			if ((isIndex ? layout->moovBytes != 0 : layout->moovBytes == 0) ||
				bytes > (isIndex ? kMaxIndexBytes : kMaxFragmentBytes))
				return zerr_unsupported_format;
			const uint8_t* data = nullptr;
			if (int32_t err = window.Read(at, bytes, &data); err < 0)
				return err;
			if (isIndex) {
				if (!index->ReadIndex(data, bytes))
					return zerr_unsupported_format;
				layout->moovAt = at;
				layout->moovBytes = bytes;
			} else {
				pending.bytes.assign(data, data + bytes);
				pending.at = at;
			}
		} else if (type == 'mdat') {
			if (!pending.bytes.empty() && !index->AddFragment(pending.bytes.data(), pending.bytes.size(), pending.at,
				at + headerSize, at + bytes))
				return zerr_unsupported_format;
			pending.bytes.clear();
			layout->mediaEnd = at + bytes;
		}
		at += bytes;
	}
	return pending.bytes.empty() || mayBeCut ? 0 : zerr_unsupported_format;
}

}  // namespace

int32_t ffFlattenMovie(int descriptor, ffFlatEnd end, const std::function<void()>& onDisk)
{
	struct stat status {};
	if (fstat(descriptor, &status) != 0)
		return io_result(errno);
	if (!S_ISREG(status.st_mode))
		return zerr_unsupported_format;
	FlatLayout layout;
	ffFlatIndex index;
	if (int32_t err = read_layout(descriptor, uint64_t(status.st_size), end, &layout, &index); err < 0)
		return err;
	if (end == ffFlatEnd::kMayBeCut && (layout.moovBytes == 0 || (index.Fragments() == 0 && index.IsFragmented())))
		return zerr_unsupported_format;
	if (index.Fragments() == 0)
		return 0;
	std::vector<uint8_t> built;
	if (layout.moovBytes < kLargeHeaderBytes || layout.mediaEnd <= layout.moovAt || !index.Build(&built))
		return zerr_unsupported_format;
	// The index after the media is on the disk before the header that
	// makes the file plain is written: a power cut between the two leaves
	// the fragmented movie, never a plain one without its index.
	if (int32_t err = write_at(descriptor, layout.mediaEnd, built.data(), built.size()); err < 0)
		return err;
	if (ftruncate(descriptor, off_t(layout.mediaEnd + built.size())) != 0)
		return io_result(errno);
	if (int32_t err = sync_step(descriptor, onDisk); err < 0)
		return err;
	// The old index and the fragments become one mdat box.
	std::vector<uint8_t> header;
	append_be(header, 1, 4);
	append_be(header, 'mdat', 4);
	append_be(header, layout.mediaEnd - layout.moovAt, 8);
	if (int32_t err = write_at(descriptor, layout.moovAt, header.data(), header.size()); err < 0)
		return err;
	return sync_step(descriptor, onDisk);
}
