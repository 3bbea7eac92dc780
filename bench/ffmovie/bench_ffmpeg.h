#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// What the ffmpeg program reports of one run given "-benchmark": the wall
// time and processor time of its own work, from its first frame read to its
// output closed. Starting the process, loading its libraries, parsing the
// command line and opening the input (its header and stream probe, and the
// index look-up of "-ss") come before its clock starts and are left out;
// processor time is the whole process's, start-up included.
struct ffmpegRun {
	double wallSeconds = -1;
	double cpuSeconds = -1;
};

inline double ffmpeg_field(const char* line, const char* name)
{
	const char* at = std::strstr(line, name);
	return at == nullptr ? -1 : std::strtod(at + std::strlen(name), nullptr);
}

// Runs "ffmpeg <arguments>" with "-benchmark" and its report read back; a
// negative wall time when the program fails or reports no time.
inline ffmpegRun run_ffmpeg(const std::string& arguments)
{
	const std::string command = "ffmpeg -nostdin -hide_banner -nostats -loglevel info -benchmark -y " + arguments + " 2>&1";
	ffmpegRun run;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return run;
	char line[1024];
	while (std::fgets(line, sizeof line, pipe) != nullptr) {
		if (std::strncmp(line, "bench: utime=", 13) != 0)
			continue;
		run.wallSeconds = ffmpeg_field(line, "rtime=");
		run.cpuSeconds = ffmpeg_field(line, "utime=") + ffmpeg_field(line, "stime=");
	}
	if (pclose(pipe) != 0)
		run.wallSeconds = -1;
	return run;
}
