/*
 * Wires one X screen source, a focus and three RPC executors behind an HTTP server, and adds
 * helpers that read files, decode JPEG and compare colours. The executors share one lock and one
 * source, and both snapshot executors also use the mouse executor. Construction runs from the
 * source up to the server, and destruction starts again at the server.
 */
#include "x11TestServer.h"

#include "vnTestPresenter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "zFileStream.h"
#include "zString.h"

#include "vnSnapshot_x11.h"

vnTestPresenter::vnTestPresenter(const char* xDisplayName)
	: fLock(zCritical::Factory(1)), fFocus(xDisplayName)
{
	fSource.AddDevice("Screen", new vnSnapshot_x11(xDisplayName, 0));
	fSource.SetCurrentDeviceByIndex(0);
	fSource.SetFocus(&fFocus);
	fSource.Open();
	fFocus.FocusRect()->SetMaximumRect(fSource.DeviceSnapshotByIndex(0)->MaximumRect());
	fFocus.FocusRect()->SetCurrent(fFocus.FocusRect()->Presets()[0]);

	// Created before the two snapshot executors, which take its pointer.
	fMouse = new vnRPC_SnapshotMouse(fLock.get(), &fSource, kInstance);
	fSnapshot = new vnRPC_Snapshot(fLock.get(), &fSource, fMouse, nullptr);
	fDiffs = new vnRPC_SnapshotByDiffs(fLock.get(), &fSource, fMouse, xDisplayName);
	fHandler = new cHttpHandlerRPC("presenter");
	fHandler->InstallExecutor(*fSnapshot);
	fHandler->InstallExecutor(*fDiffs);
	fHandler->InstallExecutor(*fMouse);
	cHttpServerSettings settings;
	// Port 0 lets the system choose a free port; Port() tells the client which.
	settings.port = 0;
	fServer = std::make_unique<cHttpServer>(settings);
	fServer->InstallHandler(*fHandler);
}

vnTestPresenter::~vnTestPresenter()
{
	// The server goes before the handler and executors its requests reach, and the source closes
	// after the executors that point to it are released.
	fServer.reset();
	fHandler->Release();
	fSnapshot->Release();
	fDiffs->Release();
	fMouse->Release();
	fSource.Close();
}

std::string vnTestReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult vnTestDecodeJPEG(const std::string& jpeg, vnTestPicture* out)
{
	zString jpegPath, ppmPath;
	if (zFileStream::CreateTemporaryFile(&jpegPath) != 0 || zFileStream::CreateTemporaryFile(&ppmPath) != 0)
		return ::testing::AssertionFailure() << "no temporary files";
	// The temporary stream closes at the end of this statement, so the bytes are on file before
	// djpeg opens it.
	std::ofstream(jpegPath.String(), std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
	::testing::AssertionResult ran = x11RunProgram({ "djpeg", "-pnm", "-outfile", ppmPath.String(), jpegPath.String() });
	std::istringstream in(vnTestReadFile(ppmPath.String()));
	// Both files are removed before the result is checked, so a failed run leaves none behind.
	std::remove(jpegPath.String());
	std::remove(ppmPath.String());
	if (!ran)
		return ran;
	std::string magic;
	int maxValue = 0;
	in >> magic >> out->width >> out->height >> maxValue;
	// Exactly one whitespace byte ends the header. Skipping more could swallow pixel bytes that
	// look like whitespace.
	in.get();
	out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
	in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
	// A grey JPEG comes out as P5, and a short pixel block leaves the stream failed.
	if (magic != "P6" || !in)
		return ::testing::AssertionFailure() << "not a colour picture";
	return ::testing::AssertionSuccess();
}

bool vnTestCloseColour(uint32_t a, uint32_t b)
{
	for (int shift = 0; shift < 24; shift += 8) {
		// The casts to int keep the difference signed. 0xC0 against 0xB4 differs by 12 and passes;
		// 0xB3 fails. The top byte is ignored.
		if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
			return false;
	}
	return true;
}
