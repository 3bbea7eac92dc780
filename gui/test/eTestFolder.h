#pragma once
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// A folder of the test's own, removed with everything in it when the
// object goes. It sits one level inside a private folder under /tmp, so
// that a name escaping it with ".." still lands somewhere no other
// program writes to.
class eTestFolder {
public:
	eTestFolder()
	{
		std::string pattern = "/tmp/ruk_tests.XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			std::abort();
		fRoot = pattern;
		fPath = fRoot + "/folder";
		std::filesystem::create_directory(fPath);
	}
	~eTestFolder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(fRoot, ignored);
	}
	eTestFolder(const eTestFolder&) = delete;
	eTestFolder& operator=(const eTestFolder&) = delete;

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }

	// Writes a file below the folder, making its folders.
	void Write(const std::string& name, const std::string& text) const
	{
		const std::filesystem::path path = fPath + "/" + name;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

private:
	std::string fRoot;
	std::string fPath;
};

// Sets an environment variable for a scope and puts the old value back.
class eScopedVariable {
public:
	eScopedVariable(const char* name, const std::string& value) : fName(name)
	{
		const char* old = std::getenv(name);
		fWasSet = old != nullptr;
		if (fWasSet)
			fOld = old;
		setenv(name, value.c_str(), 1);
	}
	~eScopedVariable()
	{
		if (fWasSet)
			setenv(fName, fOld.c_str(), 1);
		else
			unsetenv(fName);
	}
	eScopedVariable(const eScopedVariable&) = delete;
	eScopedVariable& operator=(const eScopedVariable&) = delete;

private:
	const char* fName;
	std::string fOld;
	bool fWasSet = false;
};

inline std::string eReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The file's text once it holds at least the given number of lines, or as
// it is after 20 s: for a log that programs started elsewhere (xdg-open's
// stand-ins, which run on their own) write in their own time.
inline std::string eReadFileLines(const std::string& path, size_t lines)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	std::string text = eReadFile(path);
	while (size_t(std::count(text.begin(), text.end(), '\n')) < lines && std::chrono::steady_clock::now() < until) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		text = eReadFile(path);
	}
	return text;
}
