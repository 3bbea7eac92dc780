/*
 * Runs a shell command or reads a file into a string, so that a test can compare what a program
 * printed or a save left on disk.
 */
#include "bDocumentFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

std::string output_of(const std::string& command)
{
	std::string result;
	if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
		char buffer[256];
		while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
			result += buffer;
		pclose(pipe);
	}
	return result;
}

std::string contents(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
