#pragma once

class zRecord;

// Finds a record in an XML record tree by a short path of steps, each "/"
// and an element name ("*" for any element, text nodes included),
// optionally with one predicate on a variable read as text:
// "/app/windows/window[@name='main']". The first step may name the
// starting record itself. A path that does not begin with "/" gives the
// record itself; a step that matches nothing, a malformed predicate or a
// step or predicate longer than 127 bytes gives null.
class zXPath {
public:
	static zRecord* Exact(zRecord* record, const char* path);
	static const zRecord* Exact(const zRecord* record, const char* path);
};
