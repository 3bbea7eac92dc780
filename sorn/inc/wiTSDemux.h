#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// One PES packet of an elementary stream, borrowed from the demultiplexer's
// pool: whoever receives it gives it back with wiTSDemux::Release.
struct wiPESPacket {
	int32_t type = 0;               // 0 video, 1 audio
	std::vector<uint8_t> bytes;     // from the 00 00 01 start code; empty: the stream ended
};

// The transport-stream demultiplexer of the HDV path: reads the PAT and
// the PMT, takes the first MPEG-2 video stream and the first MPEG audio
// stream, and reassembles their PES packets, each ended by the start of
// the next. A continuity-counter gap drops the packet being assembled.
// Packets come from a fixed pool; when it is empty the PES is dropped
// and counted.
//
// Feed belongs to one thread (the one that receives the stream); Release
// and the counters are safe from any thread.
class wiTSDemux {
public:
	static constexpr int32_t kPacketBytes = 188;
	static constexpr int32_t kPoolPackets = 64;

	// Called with each complete PES packet, on the feeding thread.
	using Deliver = std::function<void(wiPESPacket* packet)>;
	explicit wiTSDemux(Deliver deliver);
	~wiTSDemux();
	wiTSDemux(const wiTSDemux&) = delete;
	wiTSDemux& operator=(const wiTSDemux&) = delete;

	// One 188-byte transport packet; anything else is ignored.
	void Feed(const uint8_t* packet, int32_t length);
	// Hands on the PES packets being assembled (the end of the stream),
	// then an empty packet per stream that marks the end.
	void Flush();
	void Release(wiPESPacket* packet);

	int64_t DroppedPackets() const;     // PES lost to a full pool
	int64_t ContinuityErrors() const;   // gaps in a stream's counter
	int64_t DuplicatePackets() const;   // repeated packets discarded

private:
	struct Stream {
		int32_t pid = -1;
		int32_t continuity = -1;
		wiPESPacket* assembling = nullptr;
	};
	void read_pat(const uint8_t* section, int32_t length);
	void read_pmt(const uint8_t* section, int32_t length);
	void payload(Stream& stream, bool unitStart, const uint8_t* data, int32_t length);
	void finish(Stream& stream);
	wiPESPacket* take_packet(int32_t type);
	void drop(Stream& stream);

	Deliver fDeliver;
	int32_t fPmtPid = -1;
	Stream fStreams[2];

	mutable std::mutex fLock;
	std::vector<wiPESPacket*> fFree;      // guarded by fLock
	std::vector<wiPESPacket> fPool;       // the packets themselves; never resized
	int64_t fDropped = 0;                 // guarded by fLock
	int64_t fContinuityErrors = 0;        // guarded by fLock
	int64_t fDuplicates = 0;              // guarded by fLock
};
