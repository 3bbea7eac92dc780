#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "zString.h"

class zRecord;

// Where a QuickTime output goes, as the destination editor offers it: the
// modes of its mode popup, in the popup's order, and the rules of their
// output records that need no views. Any thread; the generators are not
// shared between threads.
enum mg_destination_mode : int32_t {
	kMgModeAnnounce = 0,   // RTSP announce to a server: transport 1 (UDP) or 2 (TCP)
	kMgModeBuiltIn = 1,    // the built-in server: transport 6
	kMgModeUnicast = 2,    // transport 3
	kMgModeMulticast = 3,  // transport 4
	kMgModeArchive = 4,    // a movie file
};
constexpr int32_t kMgModeCount = 5;
constexpr int32_t kMgBuiltInServerPort = 7070;
constexpr const char* kMgDefaultLocation = "my_stream.sdp";
constexpr const char* kMgDefaultMovieName = "MyStream.mov";
// The environment variable naming the network interface whose IPv4
// address streams are offered at; unset or empty: the first one up.
constexpr const char* kMgInterfaceSetting = "VANTREL_STREAM_INTERFACE";

// The name with ".sdp": kept when ".sdp" appears anywhere in it, else cut
// before its last "." (when it has one) and ".sdp" appended.
std::string mgEnsureSDPExtension(const char* name);

// The mode an output record is shown in: a file gives the archive; a
// stream its transport's mode, announce for any other transport; any other
// output type announce.
int32_t mgModeOfRecord(const zRecord& output);

// The IPv4 address of the interface the setting names, else the
// foundation's local address (the first interface up that is not
// loopback). 0, or -1 with out empty when there is none.
int32_t mgLocalIPAddress(zString& out);

// The path the built-in server serves a publish point at: "/" and the
// publish point without its leading slashes, with ".sdp" ensured.
std::string mgBuiltInServerPath(const char* publishPoint);

// "rtsp://<address>:7070<path>": where the built-in server offers a stream.
zString mgBuiltInServerURL(const char* address, const char* publishPoint);

// Multicast group addresses for a studio's streams, drawn from a generator
// seeded from the system's random source, so that studios draw apart. They
// lie in 224.0.0.0 to 238.254.254.254 with a last octet of 1 to 254, and
// never in the local control block 224.0.0.0/24 or the internetwork
// control block 224.0.1.0/24.
class mgMulticastAddresses {
public:
	mgMulticastAddresses();
	std::string Next();

	// One process-wide generator for the class functions; GUI thread.
	static mgMulticastAddresses& Shared();

private:
	std::mt19937 fEngine;
};

// The default output record of an output type ('mOyp'): enabled and of the
// type; a stream announces over UDP to "my_stream.sdp" at the local
// address ("localhost" without one) with two fresh multicast addresses; a
// file is "MyStream.mov" in moviesFolder (none when moviesFolder is null)
// with auto-increment on. Ports and TTL are left to their readers'
// defaults.
void mgDefaultDestination(zRecord& out, int32_t outputType, const char* moviesFolder);
