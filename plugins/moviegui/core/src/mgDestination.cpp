/*
 * Works out where a movie goes: the mode an output record stands for, the names and URLs of
 * streams, and the defaults of a new destination. mgDefaultDestination draws on the rest, filling
 * a network record with this machine's address and two random multicast addresses, and a disk
 * record with a path in the movies folder. The built-in server's URL is assembled from its path,
 * which in turn passes through mgEnsureSDPExtension.
 */
#include "mgDestination.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zSocket.h"

std::string mgEnsureSDPExtension(const char* name)
{
	std::string text = name != nullptr ? name : "";
	// A name with ".sdp" anywhere in it is kept whole. Otherwise the last extension is replaced:
	// "show.mov" becomes "show.sdp", "live" becomes "live.sdp".
	if (text.find(".sdp") != std::string::npos)
		return text;
	if (const size_t dot = text.rfind('.'); dot != std::string::npos)
		text.erase(dot);
	return text + ".sdp";
}

int32_t mgModeOfRecord(const zRecord& output)
{
	const moOutputAccessor accessor(output);
	if (accessor.OutputType() == kMoOutputDiskFile)
		return kMgModeArchive;
	// The transport has meaning only for a network stream; other types end as announce without it
	// being read.
	if (accessor.OutputType() != kMoOutputNetworkStream)
		return kMgModeAnnounce;
	switch (accessor.StreamingTransport()) {
	case kMoTransportMulticast:
		return kMgModeMulticast;
	case kMoTransportBuiltInServer:
		return kMgModeBuiltIn;
	case kMoTransportUnicast:
		return kMgModeUnicast;
	default:
		return kMgModeAnnounce;
	}
}

namespace {

// The first IPv4 address of the named interface: 0, or -1.
int32_t interface_address(const char* name, zString& out)
{
	ifaddrs* list = nullptr;
	if (getifaddrs(&list) != 0)
		return zerr_failed;
	int32_t result = zerr_failed;
	for (const ifaddrs* each = list; each != nullptr; each = each->ifa_next) {
		// getifaddrs lists an interface once per address, and the address may be null, so that is
		// tested before its family. The family must be IPv4 before the cast below.
		if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_INET || std::strcmp(each->ifa_name, name) != 0)
			continue;
		char text[INET_ADDRSTRLEN] = {};
		const auto* address = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
		if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
			out = text;
			result = 0;
			break;
		}
	}
	freeifaddrs(list);
	return result;
}

}  // namespace

int32_t mgLocalIPAddress(zString& out)
{
	// The environment setting comes first; an interface that is unknown or has no IPv4 address
	// falls through to the socket's own answer.
	const char* wanted = std::getenv(kMgInterfaceSetting);
	if (wanted != nullptr && wanted[0] != '\0' && interface_address(wanted, out) == 0)
		return 0;
	return zSocket::GetLocalIPAddress(nullptr, out);
}

std::string mgBuiltInServerPath(const char* publishPoint)
{
	const char* name = publishPoint != nullptr ? publishPoint : "";
	// Leading slashes are dropped so that exactly one is put back: "//live.mov" gives "/live.sdp".
	while (*name == '/')
		name++;
	return "/" + mgEnsureSDPExtension(name);
}

zString mgBuiltInServerURL(const char* address, const char* publishPoint)
{
	zString url;
	url.sprintf("rtsp://%s:%ld%s", address != nullptr ? address : "", long(kMgBuiltInServerPort),
		mgBuiltInServerPath(publishPoint).c_str());
	return url;
}

mgMulticastAddresses::mgMulticastAddresses()
{
	std::random_device source;
	std::seed_seq seed{source(), source(), source(), source()};
	fEngine.seed(seed);
}

std::string mgMulticastAddresses::Next()
{
	// Stopping at 238 keeps clear of 239, the administratively scoped block. The last byte avoids
	// 0 and 255.
	std::uniform_int_distribution<int> first(224, 238);
	std::uniform_int_distribution<int> middle(0, 254);
	std::uniform_int_distribution<int> last(1, 254);
	// Draws again only for the two blocks: 224.0.1.x is rejected, 224.0.2.x is kept.
	for (;;) {
		const int a = first(fEngine);
		const int b = middle(fEngine);
		const int c = middle(fEngine);
		// 224.0.0.0/24 and 224.0.1.0/24 are the control blocks routers and
		// protocols listen on.
		if (a == 224 && b == 0 && (c == 0 || c == 1))
			continue;
		return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
			std::to_string(last(fEngine));
	}
}

mgMulticastAddresses& mgMulticastAddresses::Shared()
{
	static mgMulticastAddresses shared;
	return shared;
}

void mgDefaultDestination(zRecord& out, int32_t outputType, const char* moviesFolder)
{
	moOutputAccessor output(out);
	output.SetOutputEnabled(true);
	output.SetOutputType(outputType);
	if (outputType == kMoOutputNetworkStream) {
		output.SetStreamingTransport(kMoTransportAnnounce);
		output.SetLocationOnServer(kMgDefaultLocation);
		zString address;
		// With no local address found, the URL still gets a usable host name.
		output.SetURL(mgLocalIPAddress(address) == 0 ? address.String() : "localhost");
		mgMulticastAddresses& addresses = mgMulticastAddresses::Shared();
		output.SetMulticastVideoAddress(addresses.Next().c_str());
		output.SetMulticastAudioAddress(addresses.Next().c_str());
	} else if (outputType == kMoOutputDiskFile) {
		// Without a folder the URL is not set, but automatic numbering is still switched on.
		if (moviesFolder != nullptr && moviesFolder[0] != '\0') {
			std::string path = moviesFolder;
			if (path.back() != '/')
				path += '/';
			output.SetURL((path + kMgDefaultMovieName).c_str());
		}
		output.SetAutoIncrementFileName(true);
	}
}
