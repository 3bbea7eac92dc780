// The sanitizers' view of the libraries under the video view's tests.
//
// Mesa's drivers (llvmpipe's swrast_dri.so; every Mesa driver file ends in
// "_dri.so") are not built for ThreadSanitizer: they order their worker
// threads partly with atomics it cannot see, so their own mutex and free
// calls look like races. Mesa's EGL and LLVM's JIT take their locks in
// orders of their own. Qt is not built for it either: its painting and
// image sharing count with atomics of its own. Only those libraries' own
// calls are left out; the plug-in's code and what it hands between threads
// (through std::mutex and the image's shared copies) stay checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		   "deadlock:libEGL_mesa\n"
		   "deadlock:libLLVM\n"
		   "called_from_lib:libQt6Core.so.6\n"
		   "called_from_lib:libQt6Gui.so.6\n"
		   "called_from_lib:libQt6Widgets.so.6\n";
}
