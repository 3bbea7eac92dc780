#pragma once
#include <string>
#include <string_view>

// Texts that other processes put on the X server (window titles, class
// names, monitor names) are arbitrary bytes. These turn them into UTF-8 that
// can go into an XML document as it is: every byte sequence that is not
// valid UTF-8 becomes U+FFFD (one per maximal ill-formed subsequence), and
// the characters XML 1.0 forbids (C0 controls other than tab, line feed and
// carriage return; U+FFFE, U+FFFF) are dropped. Safe from any thread.
std::string x11SanitizeText(std::string_view bytes);

// The same for ISO 8859-1 text (the STRING encoding of X properties).
std::string x11SanitizeLatin1(std::string_view bytes);
