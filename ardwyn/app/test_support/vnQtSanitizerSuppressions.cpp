// The sanitizers' view of the libraries Qt brings into the presenter's test
// programs (both link this file). Qt and GLib are not built with the
// sanitizers: their locks are invisible to ThreadSanitizer, so what their
// own threads (the X event reader, the D-Bus connections, the painting pool)
// hand to each other looks unsynchronised, and their calls are left out.
// Our code, and what it hands between threads (through std::mutex and the
// run loop), stays checked. Once Qt has made Xlib thread-safe, closing a
// display destroys Xlib's display lock while it is held; only that misuse
// report is left out for Xlib, whose locks guard our X connections too.
// Only Qt's own libraries are left out by name: Qt's templates (strings,
// lists, hashes and their shared pointers) inline into our code, and a
// race through them there is ours and stays reported. A value sent on the
// bus (a map inside a variant of a message) is copied on our thread and
// destroyed by Qt's bus thread once the message is written, the message
// being counted with Qt's own atomics; that destruction runs through
// QVariant's destructor in Qt's core library, and a race with that
// destructor on either side is left out.
// Pango releases locks that GLib took for it, so the release of a lock the
// sanitizer never saw taken is left out for Pango alone.
// Qt's session-bus connection keeps libdbus buffers for the life of the
// process, and libdbus takes its own locks in either order. A font match
// Pango still runs on its own thread when the program ends leaves its
// fontconfig pattern behind: memory fontconfig allocated itself is
// forgiven, as in the drawing library's tests.
// On X11, Qt reads the keyboard map through libxkbcommon, which copies
// names out of X replies with strndup; they are not NUL-terminated, and the
// address sanitizer's strict string checks report that as an overflow
// inside the library.
extern "C" const char* __asan_default_suppressions()
{
	return "interceptor_via_lib:libxkbcommon-x11.so.0\n";
}

extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libdbus-1.so\n"
		   "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions()
{
	return "deadlock:libdbus-1.so\n"
		   "called_from_lib:libQt6Core.so.6\n"
		   "called_from_lib:libQt6Gui.so.6\n"
		   "called_from_lib:libQt6Widgets.so.6\n"
		   "called_from_lib:libQt6DBus.so.6\n"
		   "called_from_lib:libQt6XcbQpa.so.6\n"
		   "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libgio-2.0.so.0\n"
		   "called_from_lib:libgobject-2.0.so.0\n"
		   "mutex:libgobject-2.0.so.0\n"
		   "called_from_lib:libdbus-1.so.3\n"
		   "called_from_lib:libxcb.so.1\n"
		   "mutex:libX11.so.6\n"
		   "mutex:libpango-1.0.so.0\n"
		   "race:QVariant::~QVariant\n";
}
