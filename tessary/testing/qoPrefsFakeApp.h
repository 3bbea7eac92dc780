/*
 * Stands in for the application where a test needs one but no windows. Calls that would open a
 * window or save a document do nothing and return -1, and observers handed to it are ignored. A
 * test steers it through the two public flags, which the matching queries read afresh on each
 * call, so a change counts from the next query on.
 */
#pragma once
#include <cstdint>

#include "qoAppInterface.h"

// The application's window side: the edition and whether outputs run.
class qoPrefsApp : public qoAppInterface {
public:
	bool AnyOutputsRunning() override { return fOutputs; }
	void OpenStartupMedia() override {}
	void OpenTutorial() override {}
	int32_t OpenMainWindow(qoDocumentSession*) override { return -1; }
	int32_t OpenShotEditor(qoDocumentSession*, int32_t, bool, uint32_t, const zRecord*) override { return -1; }
	int32_t OpenLayerWindow(qoDocumentSession*, uint32_t, const zRecord*) override { return -1; }
	int32_t OpenCameraAliasSelector(qoDocumentSession*) override { return -1; }
	int32_t OpenMediaAliasSelector(qoDocumentSession*) override { return -1; }
	int32_t SaveDocumentAs(qoDocumentSession*, const char*) override { return -1; }
	void SetWindowAsDirty(int32_t, bool) override {}
	void SetLiveWindowResizing(bool) override {}
	int32_t OpenOutputWindow(qoDocumentSession*, uint32_t, uint32_t) override { return -1; }
	int32_t OpenEncoderDetails(const char*) override { return -1; }
	void AddMainThreadObserver(zObserver*) override {}
	void RemoveMainThreadObserver(zObserver*) override {}
	bool GetDialogCheckbox(const char*) override { return false; }
	void SetDialogCheckbox(const char*, bool) override {}
	void SaveSessionWindows(qoDocumentSession*, int32_t) override {}
	void DocumentMoved(qoDocumentSession*) override {}
	int32_t OpenTransitionWindow(qoDocumentSession*, qoTickerSet*, int32_t, const zRecord*) override { return -1; }
	bool IsServiceEdition() override { return fService; }
	void GetPresenterQuality(int32_t* quality, int32_t* fps) override
	{
		// Either pointer may be null, so a caller can ask for one of the two values alone.
		if (quality != nullptr)
			*quality = 2;
		if (fps != nullptr)
			*fps = 15;
	}

	bool fOutputs = false;
	// A new object answers as the service edition; a test of another edition clears this first.
	bool fService = true;
};
