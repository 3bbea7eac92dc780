/*
 * Builds the presenter's parts without windows and gives tests the tools to call it, decode its
 * pictures and control its timing. A call reaches an executor either over HTTP, through the server
 * and handler, or straight through vnTestCall. The encode gate and the test thread work together:
 * a test holds the gate, starts a call on a thread, waits until the encode has stopped there,
 * acts, and opens the gate again.
 */
#include "x11TestServer.h"

#include "vnTestPresenter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cMultipartRecord.h"
#include "zFileStream.h"
#include "zXMLRPC.h"
#include "zString.h"

#include "vnSnapshot_x11.h"

vnTestPresenter::vnTestPresenter(const char* xDisplayName)
	: fLock(zCritical::Factory(1)), fFocus(xDisplayName)
{
	fSource.AddDevice("Screen", new vnSnapshot_x11(xDisplayName, 0));
	fSource.SetCurrentDeviceByIndex(0);
	fSource.SetFocus(&fFocus);
	fSource.Open();
	// The focus limit comes from the opened device, so it follows the size of the server's screen.
	fFocus.FocusRect()->SetMaximumRect(fSource.DeviceSnapshotByIndex(0)->MaximumRect());
	fFocus.FocusRect()->SetCurrent(fFocus.FocusRect()->Presets()[0]);

	// The mouse executor is made first because the other two take its pointer.
	fMouse.Reset(new vnRPC_SnapshotMouse(fLock.get(), &fSource, kInstance));
	fSnapshot.Reset(new vnRPC_Snapshot(fLock.get(), &fSource, fMouse.Get(), nullptr));
	fDiffs.Reset(new vnRPC_SnapshotByDiffs(fLock.get(), &fSource, fMouse.Get(), xDisplayName));
	fHandler.Reset(new cHttpHandlerRPC("presenter"));
	fHandler->InstallExecutor(*fSnapshot);
	fHandler->InstallExecutor(*fDiffs);
	fHandler->InstallExecutor(*fMouse);
	cHttpServerSettings settings;
	settings.port = 0;
	fServer = std::make_unique<cHttpServer>(settings);
	fServer->InstallHandler(*fHandler);
}

vnTestPresenter::~vnTestPresenter()
{
	// The server first: it may be in a call of an executor.
	fServer.reset();
	// The handler goes before the executors installed in it, and the mouse executor after the two
	// that were given its pointer.
	fHandler.Reset();
	fSnapshot.Reset();
	fDiffs.Reset();
	fMouse.Reset();
	fSource.Close();
}

std::unique_ptr<vnTestReply> vnTestCall(cRPCExecutor& executor, const char* method, const zRecord& parameters)
{
	zRecord request;
	zXMLRPC writer(&request);
	writer.SetMethod(method);
	writer.AppendStructParam(parameters);
	auto reply = std::make_unique<vnTestReply>();
	zList<cBuffer*> buffers;
	// The XML section is added before the call, ahead of the executor's own sections.
	cMultipartRecord(&reply->attachments).AddSection(0, "text/xml; charset=UTF-8");
	reply->result = executor.RPC_ExecuteMethod(method, request, reply->record, reply->attachments, buffers);
	for (cBuffer* buffer : buffers)
		reply->images.emplace_back(static_cast<const char*>(buffer->Data()), size_t(buffer->Size()));
	// The images are copies by now, so they outlive the buffers released here.
	buffers.RemoveAndReleaseAll();
	return reply;
}

std::string vnTestReadFile(const std::string& path)
{
	// A file that cannot be opened gives an empty string.
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult vnTestDecodeJPEG(const std::string& jpeg, vnTestPicture* out)
{
	zString jpegPath, ppmPath;
	if (zFileStream::CreateTemporaryFile(&jpegPath) != 0 || zFileStream::CreateTemporaryFile(&ppmPath) != 0)
		return ::testing::AssertionFailure() << "no temporary files";
	// The temporary stream closes at the end of this statement, so the file is complete when djpeg
	// reads it.
	std::ofstream(jpegPath.String(), std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
	::testing::AssertionResult ran = x11RunProgram({ "djpeg", "-pnm", "-outfile", ppmPath.String(), jpegPath.String() });
	std::istringstream in(vnTestReadFile(ppmPath.String()));
	// Both files are removed before the result is looked at, so a failed run leaves none behind.
	std::remove(jpegPath.String());
	std::remove(ppmPath.String());
	if (!ran)
		return ran;
	std::string magic;
	int maxValue = 0;
	in >> magic >> out->width >> out->height >> maxValue;
	// Takes the one whitespace byte after the header; left in, it would shift the colours by a
	// byte.
	in.get();
	out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
	in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
	// A grey JPEG comes out as P5 and fails here, as does a picture with too few bytes.
	if (magic != "P6" || !in)
		return ::testing::AssertionFailure() << "not a colour picture";
	return ::testing::AssertionSuccess();
}

bool vnTestCloseColour(uint32_t a, uint32_t b)
{
	for (int shift = 0; shift < 24; shift += 8) {
		// For example, 0xFF against 0xF3 differs by 12 and passes, while 0xF2 differs by 13 and
		// fails. The top byte is not compared.
		if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
			return false;
	}
	return true;
}

class vnHeldEncoder : public vnRPC_Encoder {
public:
	vnHeldEncoder(std::unique_ptr<vnRPC_Encoder> real, vnEncodeGate* gate) : fReal(std::move(real)), fGate(gate) {}
	vnEncoderBuffer* NewBuffer() override { return fReal->NewBuffer(); }
	int32_t EncodeJPEG(vnEncoderBuffer& out, const void* pixels, int64_t byteCount, uint32_t quality) override
	{
		// The gate is asked at each encode and not when the encoder is made, so Hold also stops
		// encoders that already exist.
		fGate->pass();
		return fReal->EncodeJPEG(out, pixels, byteCount, quality);
	}

private:
	std::unique_ptr<vnRPC_Encoder> fReal;
	vnEncodeGate* fGate;
};

vnEncoderFactory vnEncodeGate::Factory()
{
	return [this](int32_t width, int32_t height, int32_t rowBytes) -> std::unique_ptr<vnRPC_Encoder> {
		return std::make_unique<vnHeldEncoder>(vnRPC_Encoder::Factory(width, height, rowBytes), this);
	};
}

void vnEncodeGate::Hold()
{
	std::lock_guard<std::mutex> hold(fLock);
	fHeld = true;
}

void vnEncodeGate::Open()
{
	std::lock_guard<std::mutex> hold(fLock);
	fHeld = false;
	// Encodes and WaitUntilHeld sleep on the same condition, so all are woken and test their own
	// predicate.
	fChanged.notify_all();
}

bool vnEncodeGate::WaitUntilHeld(std::chrono::seconds deadline)
{
	std::unique_lock<std::mutex> hold(fLock);
	return fChanged.wait_for(hold, deadline, [this] { return fWaiting > 0; });
}

void vnEncodeGate::pass()
{
	std::unique_lock<std::mutex> hold(fLock);
	++fWaiting;
	fChanged.notify_all();
	// At an open gate this returns without letting go of fLock, so the count rises and falls
	// unseen by WaitUntilHeld. An encode that has not woken before Hold follows Open stays here.
	fChanged.wait(hold, [this] { return !fHeld; });
	--fWaiting;
}

vnTestThread::vnTestThread(std::function<void()> body)
	: fThread([this, body = std::move(body)] {
		  body();
		  std::lock_guard<std::mutex> hold(fLock);
		  fDone = true;
		  fChanged.notify_all();
	  })
{
}

bool vnTestThread::FinishesWithin(std::chrono::seconds deadline)
{
	std::unique_lock<std::mutex> hold(fLock);
	return fChanged.wait_for(hold, deadline, [this] { return fDone; });
}

void vnTestThread::Join()
{
	// A second Join does nothing. The first has no deadline, so a body stopped at a held gate
	// needs Open beforehand.
	if (fThread.joinable())
		fThread.join();
}
