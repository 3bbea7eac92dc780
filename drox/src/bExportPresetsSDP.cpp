// The session description file of a network output: the output is set
// up with the preset's streams, its SDP read, and taken down again before
// any sample is written, so nothing is sent while the file is made.
#include <cstring>
#include <vector>

#include "bExportPresets.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zRecord.h"

namespace {

constexpr char kSDPFieldFormat[] = "format";
constexpr zVarID kAnnotationKeys[] = { 'mMTi', 'mMAu', 'mMCo', 'mMIn' };

// The streams of a movie being set up, released together.
class StreamSet {
public:
	StreamSet() = default;
	~StreamSet()
	{
		for (moStream* stream : fStreams)
			stream->Release();
	}
	StreamSet(const StreamSet&) = delete;
	StreamSet& operator=(const StreamSet&) = delete;

	int32_t Create(moMovie& movie, const zRecord& encoder)
	{
		for (const zRecord* track : encoder.Children()) {
			if (!track->AsBool(kMoEnabled, false))
				continue;
			moMediaRecord format(*track);
			moStream* stream = nullptr;
			if (int32_t err = movie.CreateWriteStream(format, &stream); err < 0)
				return err;
			fStreams.push_back(stream);
		}
		return fStreams.empty() ? zerr_bad_state : 0;
	}

private:
	std::vector<moStream*> fStreams;  // one reference each
};

// Begins writing the one output, reads its session description, and
// removes the output again: 0 with the text, or the failure.
int32_t read_description(moMovie& movie, const zRecord& output, const zRecord* annotations, zString& text)
{
	zRecord outputs;
	auto* copy = new zRecord;
	copy->Copy(output, true, false);
	moOutputAccessor accessor(*copy);
	accessor.SetOutputEnabled(true);
	if (annotations != nullptr) {
		for (zVarID key : kAnnotationKeys)
			copy->VariablePutOne(*annotations, key);
	}
	outputs.AddChild(copy);

	zRecord result;
	int32_t err = movie.BeginWritingFromDestination(outputs, nullptr, result);
	if (err == 0) {
		moXINetworkPush* push = nullptr;
		err = movie.QueryInterface(kmoXINetworkPush, reinterpret_cast<void**>(&push));
		if (err == 0) {
			xRef<moXINetworkPush> hold(push);
			err = push->GetSessionDescription(text);
		}
	}
	zRecord removed;
	movie.UpdateOutput(accessor, nullptr, removed, kMoOutputRemove);
	return err;
}

}  // namespace

int32_t bExportPresets::SaveSDPFile(const char* preset, const zRecord& output, const zRecord* annotations,
	const char* path)
{
	if (preset == nullptr || path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	zRecord encoder;
	if (int32_t err = GetPreset(preset, &encoder, nullptr); err < 0)
		return err;
	const char* format = encoder.AsCString(kSDPFieldFormat, nullptr);
	if (format == nullptr)
		return zerr_failed;

	moMovie* made = nullptr;
	if (int32_t err = moFiles::CreateMovieWithName(&made, format); err < 0)
		return err;
	xRef<moMovie> movie(made);
	zString text;
	{
		StreamSet streams;
		if (int32_t err = streams.Create(*movie, encoder); err < 0)
			return err;
		if (int32_t err = read_description(*movie, output, annotations, text); err < 0)
			return err;
	}
	if (text.Length() == 0)
		return zerr_bad_state;
	return zFileStream::SaveAtomically(path, text.String(), size_t(text.Length()));
}
