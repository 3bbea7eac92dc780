#include "zGLDisplay.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "zErrors.h"
#include "zGLContext.h"

namespace {

std::mutex gOpenLock;
// Written once under gOpenLock, read without it: the display lives until
// the process ends. Later opens take no lock, so no lock of ours is ever
// held around the window system's own (xcb's connection lock) but once.
std::atomic<zGLDisplay*> gDisplay{ nullptr };

// Whether a blank-separated EGL list holds the whole word.
bool has_word(const char* list, std::string_view word)
{
	if (list == nullptr)
		return false;
	std::string_view rest(list);
	while (!rest.empty()) {
		size_t end = rest.find(' ');
		if (rest.substr(0, end) == word)
			return true;
		if (end == std::string_view::npos)
			break;
		rest.remove_prefix(end + 1);
	}
	return false;
}

bool has_client_extension(std::string_view name)
{
	return has_word(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), name);
}

bool wants_software()
{
	return zGLDisplay::IsSoftwareSetting(std::getenv("TambSoftware3D"));
}

// The software device (Mesa marks it with EGL_MESA_device_software), or
// with software false the first device.
EGLDeviceEXT find_device(bool software)
{
	if (!has_client_extension("EGL_EXT_device_enumeration")
		|| !has_client_extension("EGL_EXT_device_query")
		|| !has_client_extension("EGL_EXT_platform_device"))
		return EGL_NO_DEVICE_EXT;

	EGLint count = 0;
	if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0)
		return EGL_NO_DEVICE_EXT;
	std::vector<EGLDeviceEXT> devices(size_t(count), EGL_NO_DEVICE_EXT);
	if (!eglQueryDevicesEXT(count, devices.data(), &count))
		return EGL_NO_DEVICE_EXT;
	for (EGLint i = 0; i < count; i++) {
		if (!software || has_word(eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
			return devices[i];
	}
	return EGL_NO_DEVICE_EXT;
}

// The platform display to open: the software device when asked for, else
// the X server of $DISPLAY (which takes window surfaces and surfaceless
// contexts alike), else Mesa's surfaceless platform, else the first device.
// Decided once: contexts of two displays cannot share objects.
int32_t choose_display(EGLDisplay* outDisplay, zGLDisplayKind* outKind, bool tryX11)
{
	*outDisplay = EGL_NO_DISPLAY;
	if (!has_client_extension("EGL_EXT_platform_base"))
		return zerr_gl_no_display;

	EGLenum platform = EGL_PLATFORM_SURFACELESS_MESA;
	void* native = EGL_DEFAULT_DISPLAY;
	if (wants_software()) {
		native = find_device(true);
		if (native == EGL_NO_DEVICE_EXT)
			return zerr_gl_no_software_renderer;
		platform = EGL_PLATFORM_DEVICE_EXT;
		*outKind = zGLDisplayKind::kSoftwareDevice;
	} else if (tryX11) {
		platform = EGL_PLATFORM_X11_KHR;
		*outKind = zGLDisplayKind::kX11;
	} else if (has_client_extension("EGL_MESA_platform_surfaceless")) {
		*outKind = zGLDisplayKind::kSurfaceless;
	} else {
		native = find_device(false);
		if (native == EGL_NO_DEVICE_EXT)
			return zerr_gl_no_display;
		platform = EGL_PLATFORM_DEVICE_EXT;
		*outKind = zGLDisplayKind::kDevice;
	}
	*outDisplay = eglGetPlatformDisplayEXT(platform, native, nullptr);
	return *outDisplay == EGL_NO_DISPLAY ? zerr_gl_no_display : 0;
}

bool has_display_server()
{
	const char* name = std::getenv("DISPLAY");
	return name != nullptr && name[0] != '\0' && has_client_extension("EGL_KHR_platform_x11");
}

// Contexts are made without a config and current without a surface, and
// they are desktop OpenGL with a chosen profile.
int32_t check_display(EGLDisplay display, EGLint major, EGLint minor)
{
	const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
	bool createContext = (major > 1 || minor >= 5) || has_word(extensions, "EGL_KHR_create_context");
	if (!createContext
		|| !has_word(extensions, "EGL_KHR_no_config_context")
		|| !has_word(extensions, "EGL_KHR_surfaceless_context")
		|| !has_word(eglQueryString(display, EGL_CLIENT_APIS), "OpenGL"))
		return zerr_gl_missing_feature;
	return 0;
}

}  // namespace

zGLDisplay::zGLDisplay(EGLDisplay display, zGLDisplayKind kind)
	: fDisplay(display), fKind(kind)
{
}

int32_t zGLDisplay::open_locked(bool x11)
{
	EGLDisplay display = EGL_NO_DISPLAY;
	zGLDisplayKind kind = zGLDisplayKind::kSurfaceless;
	if (int32_t err = choose_display(&display, &kind, x11); err < 0)
		return err;
	EGLint major = 0;
	EGLint minor = 0;
	if (!eglInitialize(display, &major, &minor))
		return zerr_gl_no_display;

	zGLContext* mainContext = nullptr;
	int32_t err = check_display(display, major, minor);
	if (err == 0)
		err = zGLContext::create_sharing(display, EGL_NO_CONTEXT, &mainContext);
	if (err < 0) {
		eglTerminate(display);
		return err;
	}
	auto* opened = new zGLDisplay(display, kind);
	opened->fMainContext = mainContext;
	gDisplay.store(opened, std::memory_order_release);
	return 0;
}

int32_t zGLDisplay::Open(zGLDisplay** outDisplay)
{
	if (outDisplay == nullptr)
		return zerr_bad_argument;
	*outDisplay = nullptr;

	if (zGLDisplay* open = gDisplay.load(std::memory_order_acquire); open != nullptr) {
		*outDisplay = open;
		return 0;
	}
	std::lock_guard<std::mutex> lock(gOpenLock);
	if (gDisplay.load(std::memory_order_relaxed) == nullptr) {
		// A display server that cannot be reached leaves the surfaceless
		// display.
		int32_t err = has_display_server() ? open_locked(true) : zerr_gl_no_display;
		if (err < 0)
			err = open_locked(false);
		if (err < 0)
			return err;
	}
	*outDisplay = gDisplay.load(std::memory_order_relaxed);
	return 0;
}

bool zGLDisplay::IsSoftwareSetting(const char* value)
{
	return value != nullptr && std::strcmp(value, "1") == 0;
}

int32_t zGLDisplay::ChooseConfig(EGLConfig* outConfig) const
{
	if (outConfig == nullptr)
		return zerr_bad_argument;
	*outConfig = nullptr;
	const EGLint attributes[] = {
		EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
		EGL_SURFACE_TYPE, 0,
		EGL_CONFIG_CAVEAT, EGL_DONT_CARE,
		EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
		EGL_NONE,
	};
	EGLint count = 0;
	if (!eglChooseConfig(fDisplay, attributes, outConfig, 1, &count) || count < 1) {
		*outConfig = nullptr;
		return zerr_gl_missing_feature;
	}
	return 0;
}
