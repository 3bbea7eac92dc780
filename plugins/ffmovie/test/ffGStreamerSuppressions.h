#pragma once

// ThreadSanitizer's called_from_lib entries for the streaming library
// (GStreamer) and the plug-in modules the built-in server loads, for the
// lists of the programs that run it. Each library stands by its own name:
// the sanitizer refuses a name that matches two loaded libraries (libgstapp
// matches both the app library and the app plug-in module).
#define FF_GSTREAMER_CALLED_FROM_LIB \
	"called_from_lib:libgstreamer-1.0.so\n" \
	"called_from_lib:libgstbase-1.0.so\n" \
	"called_from_lib:libgstapp-1.0.so\n" \
	"called_from_lib:libgstnet-1.0.so\n" \
	"called_from_lib:libgstrtp-1.0.so\n" \
	"called_from_lib:libgstrtsp-1.0.so\n" \
	"called_from_lib:libgstrtspserver-1.0.so\n" \
	"called_from_lib:libgstsdp-1.0.so\n" \
	"called_from_lib:libgstpbutils-1.0.so\n" \
	"called_from_lib:libgstvideo-1.0.so\n" \
	"called_from_lib:libgstaudio-1.0.so\n" \
	"called_from_lib:libgsttag-1.0.so\n" \
	"called_from_lib:liborc-0.4.so\n" \
	"called_from_lib:gstreamer-1.0/libgstapp.so\n" \
	"called_from_lib:gstreamer-1.0/libgstcoreelements.so\n" \
	"called_from_lib:gstreamer-1.0/libgstrtp.so\n" \
	"called_from_lib:gstreamer-1.0/libgstrtpmanager.so\n" \
	"called_from_lib:gstreamer-1.0/libgstudp.so\n"
