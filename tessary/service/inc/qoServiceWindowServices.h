#pragma once
#include "zString.h"

class zRecord;

// What the glasses of the streaming service edition's main window ask of
// that window, which implements it and outlives them: its named settings
// (kept in the document), the live camera of its document, and whether
// the application is broadcasting. Main thread only.
class qoServiceWindowServices {
public:
	virtual ~qoServiceWindowServices() = default;

	// A copy of the named settings record; empty when there is none.
	virtual void LoadSettings(const char* name, zRecord& out) = 0;
	// Stores a copy of the record under the name.
	virtual void SaveSettings(const char* name, const zRecord& settings) = 0;

	// The video capture sources the engine offers, in its order: one child
	// each, with its unique id 'runi' (a text; a source may lack one) and
	// its "name".
	virtual void VideoCaptureSources(zRecord& out) = 0;
	// The unique id of the source the live-input shot shows; empty when
	// it shows none.
	virtual zString LiveInput() = 0;
	// Puts the source with that unique id into the shots in place of the
	// live input; the document is marked changed.
	virtual void ReplaceLiveInput(const char* uniqueID) = 0;
	// Gives a service document's live-input shot the first video capture
	// source when it has none.
	virtual void RestoreLiveInput() = 0;

	// Whether any open session has outputs running.
	virtual bool AnyOutputsRunning() = 0;
};
