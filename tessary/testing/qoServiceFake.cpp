/*
 * Runs a Python server as a child process and steers it through files in a folder of its own: the
 * certificate and key, the script of route behaviours and the record of requests. The second half
 * gathers replies on a handler thread and passes them to the test's thread under a lock.
 */
#include "qoServiceFake.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

qoServiceFake::qoServiceFake()
{
	static int sCount = 0;  // fakes of one test program each get their own folder
	// The process id separates test programs running at once and the counter separates fakes in
	// one program: process 4711 gets names ending in 4711_1, then 4711_2.
	fDir = ::testing::TempDir() + "qo_service_" + std::to_string(::getpid()) + "_" + std::to_string(++sCount);
	if (!cTestMakeCertificate(fDir))
		return;
	// The empty route adds no entry but still writes "{}", so the script exists before the peer is
	// created.
	Script("", "");
	std::ofstream(fDir + "/record.txt", std::ios::trunc);
	fPeer = std::make_unique<cTestPeer>("python3 \"$DATA/service_fake.py\" '" + fDir + "/cert.pem' '" + fDir
		+ "/key.pem' '" + fDir + "/script.json' '" + fDir + "/record.txt'");
}

cHttpSessionSettings qoServiceFake::HTTPSettings() const
{
	cHttpSessionSettings settings;
	settings.caFile = (fDir + "/cert.pem").c_str();
	return settings;
}

qoServiceSettings qoServiceFake::Settings() const
{
	qoServiceSettings settings;
	settings.gatewayURL = URL().c_str();
	settings.updateURL = URL().c_str();
	settings.logURL = URL().c_str();
	settings.http = HTTPSettings();
	return settings;
}

void qoServiceFake::Script(const std::string& route, const std::string& behaviour)
{
	if (!route.empty())
		fScript[route] = behaviour;
	// A size above 1 means an entry follows the brace, so a comma is due: {"a":"x","b":"y"}. Names
	// and values go in unescaped and must hold no quotes or backslashes.
	std::string text = "{";
	for (const auto& [name, value] : fScript)
		text += (text.size() > 1 ? ",\"" : "\"") + name + "\":\"" + value + "\"";
	// Written beside and renamed: the fake never reads half a script.
	std::ofstream(fDir + "/script.tmp", std::ios::trunc) << text << "}";
	// The temporary stream above closes the file at the end of its statement, so the rename moves
	// complete text.
	std::rename((fDir + "/script.tmp").c_str(), (fDir + "/script.json").c_str());
}

std::vector<std::string> qoServiceFake::Requests() const
{
	std::vector<std::string> lines;
	std::ifstream file(fDir + "/record.txt");
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	return lines;
}

qoReplyCatcher::qoReplyCatcher()
{
	fHandler.AddObserver(this);
	fHandler.Run("replies");
}

qoReplyCatcher::~qoReplyCatcher()
{
	// Leaves the handler and stops its thread while the lock and the list that HandleMessage()
	// uses still exist.
	RemoveFromOwner();
	fHandler.Stop();
}

void qoReplyCatcher::HandleMessage(uint32_t, zRecord* message, zRecord*, zRecord*)
{
	std::lock_guard<std::mutex> lock(fLock);
	fReplies.push_back(std::make_unique<zRecord>(*message));
	fArrived.notify_all();
}

bool qoReplyCatcher::WaitFor(size_t count, int32_t deadlineMillis)
{
	std::unique_lock<std::mutex> lock(fLock);
	// The count is a total since construction: after two replies, waiting for 2 returns at once
	// and the next one needs 3.
	return fArrived.wait_for(lock, std::chrono::milliseconds(deadlineMillis),
		[&] { return fReplies.size() >= count; });
}

size_t qoReplyCatcher::Count()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fReplies.size();
}

zRecord qoReplyCatcher::Reply(size_t index)
{
	std::lock_guard<std::mutex> lock(fLock);
	return index < fReplies.size() ? zRecord(*fReplies[index]) : zRecord();
}
