#include "x11RefreshRate.h"

#include <X11/extensions/Xrandr.h>
#include <cmath>
#include <memory>
#include <vector>

#include "x11Connection.h"
#include "zErrors.h"

namespace {

struct ResourcesFree {
	void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesFree>;

// Pixels per second over pixels per frame; an interlaced mode shows two
// fields per frame, a double-scanned one each line twice.
double mode_rate(const XRRModeInfo& mode)
{
	double lines = double(mode.vTotal);
	if ((mode.modeFlags & RR_DoubleScan) != 0)
		lines *= 2.0;
	if ((mode.modeFlags & RR_Interlace) != 0)
		lines /= 2.0;
	if (mode.dotClock == 0 || mode.hTotal == 0 || lines <= 0.0)
		return 0.0;
	return double(mode.dotClock) / (double(mode.hTotal) * lines);
}

// The outputs to ask, best first; an output may come more than once.
std::vector<RROutput> candidate_outputs(Display* display, Window root, const XRRScreenResources& resources,
	bool hasMonitors)
{
	std::vector<RROutput> outputs;
	if (hasMonitors) {
		int count = 0;
		if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
			for (int i = 0; i < count; i++) {
				if (monitors[i].primary && monitors[i].noutput > 0)
					outputs.push_back(monitors[i].outputs[0]);
			}
			XRRFreeMonitors(monitors);
		}
	}
	if (RROutput primary = XRRGetOutputPrimary(display, root); primary != None)
		outputs.push_back(primary);
	outputs.insert(outputs.end(), resources.outputs, resources.outputs + resources.noutput);
	return outputs;
}

// The mode the output's CRTC shows, None when it shows none.
RRMode shown_mode(Display* display, XRRScreenResources* resources, RROutput output)
{
	XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
	if (info == nullptr)
		return None;
	RRCrtc crtcID = info->crtc;
	XRRFreeOutputInfo(info);
	if (crtcID == None)
		return None;
	XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, crtcID);
	if (crtc == nullptr)
		return None;
	RRMode mode = crtc->mode;
	XRRFreeCrtcInfo(crtc);
	return mode;
}

}  // namespace

int32_t x11PrimaryRefreshRate(const char* displayName, double* outHertz)
{
	if (outHertz == nullptr)
		return zerr_bad_argument;
	*outHertz = 0.0;

	std::unique_ptr<x11Connection> connection;
	if (int32_t err = x11Connection::Open(displayName, &connection); err < 0)
		return err;
	Display* display = connection->XDisplay();
	int opcode = 0, eventBase = 0, errorBase = 0, major = 0, minor = 0;
	// The core query first: libXrandr asked about a server without the
	// extension keeps a record that it never frees.
	if (!XQueryExtension(display, "RANDR", &opcode, &eventBase, &errorBase)
		|| !XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)
		|| major < 1 || (major == 1 && minor < 3))
		return zerr_unavailable;

	// An output or CRTC may go between two requests: its error lands here.
	x11ErrorTrap trap(*connection);
	const Window root = connection->Root();
	Resources resources(XRRGetScreenResourcesCurrent(display, root));
	if (resources == nullptr) {
		int32_t err = trap.Check();
		return err < 0 ? err : zerr_not_found;
	}
	const bool hasMonitors = major > 1 || minor >= 5;
	RRMode mode = None;
	for (RROutput output : candidate_outputs(display, root, *resources, hasMonitors)) {
		mode = shown_mode(display, resources.get(), output);
		if (mode != None)
			break;
	}
	if (mode == None) {
		int32_t err = trap.Check();
		return err == zerr_connection_lost ? err : zerr_not_found;
	}
	for (int i = 0; i < resources->nmode; i++) {
		if (resources->modes[i].id != mode)
			continue;
		const double rate = mode_rate(resources->modes[i]);
		if (!std::isfinite(rate) || rate <= 0.0)
			break;
		*outHertz = rate;
		return 0;
	}
	return zerr_not_found;
}
