/*
 * Maps the negative codes of libav calls to the plug-in's results, then sorts those results for
 * reconnecting. ffOutputResult takes a flag because EPIPE, ECONNRESET and invalid data mean
 * different things for a network stream and a disk file. ffIsReconnectable expects its results,
 * not raw libav codes.
 */
#include "ffNetErrors.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

#include "mgErrors.h"
#include "mgQTUtils.h"

int32_t ffOutputResult(int averror, bool network)
{
	if (averror >= 0)
		return 0;
	switch (averror) {
	case AVERROR(ECONNREFUSED):
		return fferr_net_refused;
	case AVERROR(ETIMEDOUT):
	case AVERROR_EXIT:  // a connect cut short by its time limit
		return fferr_net_timed_out;
	case AVERROR(EHOSTUNREACH):
	case AVERROR(ENETUNREACH):
		return fferr_net_connect_failed;
	case AVERROR_HTTP_UNAUTHORIZED:
		return fferr_net_unauthorized;
	case AVERROR_HTTP_FORBIDDEN:
		return fferr_net_forbidden;
	case AVERROR_HTTP_NOT_FOUND:
		return fferr_net_not_found;
	case AVERROR(EPIPE):
	case AVERROR(ECONNRESET):
		return network ? fferr_net_send_failed : -1001;
	case AVERROR_INVALIDDATA:
		return network ? fferr_net_parse : fferr_packetizer;
	case AVERROR(EACCES):
	case AVERROR(EPERM):
	case AVERROR(EROFS):
		return -1006;
	default:
		// A full disk still comes back as mgerr_disk_full here; the second argument is used for
		// every other unlisted code.
		return mgQTUtils::TranslateError(averror, network ? fferr_net_connect_failed : mgerr_not_writable);
	}
}

bool ffIsReconnectable(int32_t result)
{
	return result == fferr_net_timed_out || result == fferr_net_connect_failed || result == fferr_net_refused ||
		result == fferr_net_send_failed || result == fferr_net_connection_lost;
}
