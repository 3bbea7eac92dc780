/*
 * Rebuilds the PES packets of one video and one audio stream from MPEG transport packets. Feed
 * learns the PMT's pid from the PAT and the two stream pids from the PMT, then appends payloads to
 * the packet being assembled; the next unit start, or Flush, hands it to fDeliver. Packets come
 * from a fixed pool, so the receiver must give each back through Release or later units are
 * dropped. The lock guards the free list and the counters and is not held during fDeliver.
 */
#include "wiTSDemux.h"

#include <algorithm>

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kMaxPESBytes = 4 * 1024 * 1024;  // a picture of 25 Mbit/s is far smaller

bool is_video_type(uint8_t type)
{
	return type == 0x01 || type == 0x02;
}

bool is_audio_type(uint8_t type)
{
	return type == 0x03 || type == 0x04;
}

}  // namespace

wiTSDemux::wiTSDemux(Deliver deliver) : fDeliver(std::move(deliver)), fPool(kPoolPackets)
{
	// The free list holds addresses into fPool, which therefore must not be resized later.
	for (wiPESPacket& packet : fPool)
		fFree.push_back(&packet);
}

wiTSDemux::~wiTSDemux() = default;

void wiTSDemux::Feed(const uint8_t* packet, int32_t length)
{
	if (packet == nullptr || length != kPacketBytes || packet[0] != kSyncByte)
		return;
	if ((packet[1] & 0x80) != 0)  // transport error
		return;
	const bool unitStart = (packet[1] & 0x40) != 0;
	// The pid's 13 bits span two bytes: 0x41 0x00 is a unit start on pid 0x100.
	const int32_t pid = ((packet[1] & 0x1F) << 8) | packet[2];
	const int32_t control = (packet[3] >> 4) & 0x03;
	const int32_t continuity = packet[3] & 0x0F;
	int32_t offset = 4;
	// An adaptation field comes before the payload, and its length byte does not count itself: a
	// length of 7 puts the payload at 4 + 1 + 7 = 12. Control 2 has no payload and leaves at the
	// next test.
	if (control == 2 || control == 3) {
		offset += 1 + packet[4];
	}
	if ((control & 1) == 0 || offset >= kPacketBytes)
		return;
	const uint8_t* data = packet + offset;
	const int32_t size = kPacketBytes - offset;

	if (pid == 0 || pid == fPmtPid) {
		if (!unitStart || size < 1)
			return;
		// The number of bytes to skip before the section begins; 0 means it follows directly.
		const int32_t pointer = data[0];
		if (1 + pointer >= size)
			return;
		if (pid == 0)
			read_pat(data + 1 + pointer, size - 1 - pointer);
		else
			read_pmt(data + 1 + pointer, size - 1 - pointer);
		return;
	}
	for (Stream& stream : fStreams) {
		if (stream.pid != pid)
			continue;
		// A packet sent twice carries the counter of the one before: its
		// payload is already in. Any other jump lost packets, so the unit
		// being assembled is broken and goes; the stream resumes at the
		// next unit start.
		if (stream.continuity >= 0 && continuity == stream.continuity) {
			std::lock_guard<std::mutex> lock(fLock);
			fDuplicates++;
			continue;
		}
		// The counter has four bits, so 15 is followed by 0. A negative value means no packet has
		// been seen yet, and the first is taken as it comes.
		if (stream.continuity >= 0 && continuity != ((stream.continuity + 1) & 0x0F)) {
			{
				// Scoped so the lock is free again before drop, whose Release takes it.
				std::lock_guard<std::mutex> lock(fLock);
				fContinuityErrors++;
			}
			drop(stream);
		}
		stream.continuity = continuity;
		payload(stream, unitStart, data, size);
	}
}

// The section's length is checked against what the packet holds.
void wiTSDemux::read_pat(const uint8_t* section, int32_t length)
{
	if (length < 8 || section[0] != 0x00)
		return;
	const int32_t sectionLength = ((section[1] & 0x0F) << 8) | section[2];
	// The length counts from byte 3 and includes a 4-byte CRC: 13 gives an end of 12, which leaves
	// one program entry, at 8.
	const int32_t end = std::min(3 + sectionLength - 4, length);  // before the CRC
	for (int32_t at = 8; at + 4 <= end; at += 4) {
		const int32_t program = (section[at] << 8) | section[at + 1];
		// Program 0 points to the network table, so it is passed over; the first real program
		// wins.
		if (program != 0) {
			fPmtPid = ((section[at + 2] & 0x1F) << 8) | section[at + 3];
			return;
		}
	}
}

void wiTSDemux::read_pmt(const uint8_t* section, int32_t length)
{
	if (length < 12 || section[0] != 0x02)
		return;
	const int32_t sectionLength = ((section[1] & 0x0F) << 8) | section[2];
	const int32_t end = std::min(3 + sectionLength - 4, length);
	const int32_t infoLength = ((section[10] & 0x0F) << 8) | section[11];
	for (int32_t at = 12 + infoLength; at + 5 <= end;) {
		const uint8_t type = section[at];
		const int32_t pid = ((section[at + 1] & 0x1F) << 8) | section[at + 2];
		const int32_t esInfo = ((section[at + 3] & 0x0F) << 8) | section[at + 4];
		// The first stream of each kind is kept: once a pid is set, neither a second track nor a
		// later PMT replaces it.
		if (is_video_type(type) && fStreams[0].pid < 0)
			fStreams[0].pid = pid;
		if (is_audio_type(type) && fStreams[1].pid < 0)
			fStreams[1].pid = pid;
		at += 5 + esInfo;
	}
}

void wiTSDemux::payload(Stream& stream, bool unitStart, const uint8_t* data, int32_t length)
{
	if (unitStart) {
		finish(stream);
		stream.assembling = take_packet(&stream == &fStreams[0] ? 0 : 1);
	}
	// Null before the first unit start, after a drop, or when the pool was empty; bytes are then
	// skipped until the next unit start.
	if (stream.assembling == nullptr)
		return;
	std::vector<uint8_t>& bytes = stream.assembling->bytes;
	if (bytes.size() + size_t(length) > kMaxPESBytes) {
		drop(stream);
		return;
	}
	bytes.insert(bytes.end(), data, data + length);
}

void wiTSDemux::finish(Stream& stream)
{
	wiPESPacket* done = stream.assembling;
	stream.assembling = nullptr;
	if (done == nullptr)
		return;
	// A PES packet starts with 0, 0, 1. Anything else or shorter goes back to the pool, so an
	// empty packet that reaches the receiver can only be Flush's end mark.
	if (done->bytes.size() < 9 || done->bytes[0] != 0 || done->bytes[1] != 0 || done->bytes[2] != 1) {
		Release(done);
		return;
	}
	fDeliver(done);
}

void wiTSDemux::Flush()
{
	for (Stream& stream : fStreams) {
		finish(stream);
		if (stream.pid < 0)
			continue;
		// An empty packet tells the stream's receiver that it ended.
		if (wiPESPacket* end = take_packet(&stream == &fStreams[0] ? 0 : 1))
			fDeliver(end);
	}
}

wiPESPacket* wiTSDemux::take_packet(int32_t type)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fFree.empty()) {
		fDropped++;
		return nullptr;
	}
	wiPESPacket* packet = fFree.back();
	fFree.pop_back();
	packet->type = type;
	// Clearing keeps the vector's capacity, so a reused packet seldom has to allocate again.
	packet->bytes.clear();
	return packet;
}

void wiTSDemux::drop(Stream& stream)
{
	if (stream.assembling != nullptr)
		Release(stream.assembling);
	stream.assembling = nullptr;
}

void wiTSDemux::Release(wiPESPacket* packet)
{
	if (packet == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fLock);
	fFree.push_back(packet);
}

int64_t wiTSDemux::DroppedPackets() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDropped;
}

int64_t wiTSDemux::DuplicatePackets() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDuplicates;
}

int64_t wiTSDemux::ContinuityErrors() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fContinuityErrors;
}
