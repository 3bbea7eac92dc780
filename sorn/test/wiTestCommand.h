#pragma once
#include <cstdio>
#include <string>

// Runs a shell command (our own text, no outside input) and gives what it
// printed; *status gets its exit status.
inline std::string wiRunCommand(const std::string& command, int* status = nullptr)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "re");
	if (pipe == nullptr)
		return output;
	char buffer[4096];
	size_t got = 0;
	while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, got);
	const int result = pclose(pipe);
	if (status != nullptr)
		*status = result;
	return output;
}
