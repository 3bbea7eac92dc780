#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wiTSDemux.h"

namespace {

constexpr int32_t kPmtPid = 0x100;
constexpr int32_t kVideoPid = 0x1011;
constexpr int32_t kPayloadBytes = 184;  // a packet without adaptation field

using Packet = std::vector<uint8_t>;

// A transport packet: sync byte, flags and PID, payload only with its
// continuity counter, then the payload padded with 0xFF.
Packet ts_packet(int32_t pid, bool unitStart, int32_t continuity, const std::vector<uint8_t>& payload)
{
	Packet packet(wiTSDemux::kPacketBytes, 0xFF);
	packet[0] = 0x47;
	packet[1] = uint8_t((unitStart ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
	packet[2] = uint8_t(pid & 0xFF);
	packet[3] = uint8_t(0x10 | (continuity & 0x0F));
	std::copy(payload.begin(), payload.end(), packet.begin() + 4);
	return packet;
}

// Program 1 on the PMT PID (pointer field, then the section; the CRC is
// not checked).
Packet pat()
{
	return ts_packet(0, true, 0,
		{0x00, 0x00, 0xB0, 13, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, uint8_t(0xE0 | (kPmtPid >> 8)),
			uint8_t(kPmtPid & 0xFF), 0, 0, 0, 0});
}

// One MPEG-2 video stream (type 0x02) on the video PID.
Packet pmt()
{
	return ts_packet(kPmtPid, true, 0,
		{0x00, 0x02, 0xB0, 18, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE0, 0x00, 0xF0, 0x00, 0x02,
			uint8_t(0xE0 | (kVideoPid >> 8)), uint8_t(kVideoPid & 0xFF), 0xF0, 0x00, 0, 0, 0, 0});
}

// A video packet: a unit start opens a PES (start code, stream id, no
// length, a header without fields); each byte after it carries `mark`,
// so a payload appended twice shows in the delivered bytes.
Packet video(bool unitStart, int32_t continuity, uint8_t mark)
{
	std::vector<uint8_t> payload(kPayloadBytes, mark);
	if (unitStart) {
		const uint8_t header[] = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00};
		std::copy(std::begin(header), std::end(header), payload.begin());
	}
	return ts_packet(kVideoPid, unitStart, continuity, payload);
}

struct Sent {
	bool unitStart;
	int32_t continuity;
	uint8_t mark;
};

struct DemuxCase {
	const char* name;
	std::vector<Sent> packets;
	std::vector<std::vector<uint8_t>> units;  // the marks of each PES handed on, in order
	int64_t duplicates;
	int64_t discontinuities;
};

TEST(wiTSDemux, DuplicatesAreDiscardedAndGapsDropTheBrokenUnit)
{
	const DemuxCase cases[] = {
		{"two packets", {{true, 0, 1}, {false, 1, 2}}, {{1, 2}}, 0, 0},
		{"the second sent twice", {{true, 0, 1}, {false, 1, 2}, {false, 1, 2}}, {{1, 2}}, 1, 0},
		{"the first sent twice", {{true, 0, 1}, {true, 0, 1}, {false, 1, 2}}, {{1, 2}}, 1, 0},
		{"the counter wraps", {{true, 14, 1}, {false, 15, 2}, {false, 0, 3}}, {{1, 2, 3}}, 0, 0},
		{"a lost continuation", {{true, 0, 1}, {false, 2, 2}, {true, 3, 3}, {false, 4, 4}}, {{3, 4}}, 0, 1},
		{"a lost unit end", {{true, 0, 1}, {false, 1, 2}, {true, 3, 3}, {false, 4, 4}}, {{3, 4}}, 0, 1},
		{"a gap, then a duplicate", {{true, 0, 1}, {false, 5, 2}, {false, 5, 2}, {true, 6, 3}}, {{3}}, 1, 1},
	};
	for (const DemuxCase& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::vector<uint8_t>> units;
		wiTSDemux* self = nullptr;
		wiTSDemux demux([&](wiPESPacket* packet) {
			if (!packet->bytes.empty()) {
				// The payload in 184-byte pieces, each named by its mark.
				EXPECT_EQ(packet->bytes.size() % kPayloadBytes, 0u);
				std::vector<uint8_t> marks;
				for (size_t at = 0; at < packet->bytes.size(); at += kPayloadBytes)
					marks.push_back(packet->bytes[at + kPayloadBytes - 1]);
				units.push_back(marks);
			}
			self->Release(packet);
		});
		self = &demux;
		for (const Packet& packet : {pat(), pmt()})
			demux.Feed(packet.data(), int32_t(packet.size()));
		for (const Sent& sent : c.packets) {
			const Packet packet = video(sent.unitStart, sent.continuity, sent.mark);
			demux.Feed(packet.data(), int32_t(packet.size()));
		}
		demux.Flush();
		EXPECT_EQ(units, c.units);
		EXPECT_EQ(demux.DuplicatePackets(), c.duplicates);
		EXPECT_EQ(demux.ContinuityErrors(), c.discontinuities);
		EXPECT_EQ(demux.DroppedPackets(), 0);
	}
}

}  // namespace
