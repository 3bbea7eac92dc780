// Build step: enciphers a program file (XML) with the built-in key material
// into the form the engine loads. Usage: ro_program_pack <input> <output>.
// The output is written beside its final name and renamed into place, so a
// failed run leaves no half-written file.
#include <cstdio>
#include <string>
#include <vector>

#include "roProgramCipher.h"

namespace {

bool read_file(const char* path, std::vector<uint8_t>* out)
{
	FILE* f = std::fopen(path, "rb");
	if (f == nullptr)
		return false;
	uint8_t chunk[65536];
	size_t n = 0;
	while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
		out->insert(out->end(), chunk, chunk + n);
	const bool ok = std::ferror(f) == 0;
	std::fclose(f);
	return ok;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
	const std::string temporary = path + ".part";
	FILE* f = std::fopen(temporary.c_str(), "wb");
	if (f == nullptr)
		return false;
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
		std::remove(temporary.c_str());
		return false;
	}
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: ro_program_pack <program file> <enciphered output>\n");
		return 2;
	}
	std::vector<uint8_t> bytes;
	if (!read_file(argv[1], &bytes)) {
		std::fprintf(stderr, "ro_program_pack: cannot read %s\n", argv[1]);
		return 1;
	}
	if (bytes.size() < 8) {
		std::fprintf(stderr, "ro_program_pack: %s is shorter than one cipher block\n", argv[1]);
		return 1;
	}
	roProgramFile_Encipher(bytes.data(), bytes.size(), roProgramFile_KeyMaterial());
	if (!write_file(argv[2], bytes)) {
		std::fprintf(stderr, "ro_program_pack: cannot write %s\n", argv[2]);
		return 1;
	}
	return 0;
}
