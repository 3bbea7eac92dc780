/*
 * Renders a record tree as XML text for a stream, a file, a buffer or a comparison. Writer walks
 * the tree recursively, gathers the output in one string and hands that to the stream block by
 * block, or keeps it when there is no stream. The first error is remembered and returned at the
 * end, and nothing more is sent to the stream after it. Values pass through zXMLEncode, and
 * characters it had to replace are traced, not treated as errors.
 */
#include <cstring>
#include <string>

#include "zBuffer.h"
#include "zBufferStream.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXMLEncode.h"
#include "zXMLNames.h"

namespace {

// Tested after each element, so a block can be larger than this when a single text is long.
constexpr size_t kFlushBytes = 64 * 1024;

struct StringSink {
	std::string& out;
	void Add(const char* bytes, int32_t count) { out.append(bytes, static_cast<size_t>(count)); }
};

bool holds_text(const zRecord& record)
{
	return record.ExistsID(kVarXMLText);
}

bool has_text_child(const zRecord& record)
{
	for (const zRecord* child : record.Children()) {
		if (holds_text(*child))
			return true;
	}
	return false;
}

// Text nodes inside an indented element would gain the indentation as
// text on the next read, so mixed content is written without it.
uint32_t content_options(const zRecord& record, uint32_t options)
{
	const uint32_t both = zXML::kOptText | zXML::kOptIndent;
	// Both bits are needed: when texts are not written, indentation cannot mix with them.
	if ((options & both) == both && has_text_child(record))
		return options & ~zXML::kOptIndent;
	return options;
}

// Renders a tree into a string, handing it to the stream in large blocks
// (or keeping it all when there is no stream).
class Writer {
public:
	// Only the pointer is kept, so newline must outlive the writer.
	Writer(zStream* stream, const char* newline) : fStream(stream), fNewline(newline != nullptr ? newline : "") {}

	int32_t Write(const zRecord& record, uint32_t options, int32_t depth)
	{
		// Applied to the root here as well, so a root with mixed content also loses its own
		// leading tabs and final newline.
		write_record(record, content_options(record, options), depth, 0);
		flush();
		return fError;
	}

	std::string& Output() { return fOut; }

private:
	// options, set by the parent, rules the line the element stands on; content rules what is
	// inside it. For an indented <p> holding "Hi" and <b>, the tabs before <p> and the newline
	// after it are written, but nothing is added around "Hi" or <b>, nor deeper down.
	void write_record(const zRecord& record, uint32_t options, int32_t depth, int32_t nesting)
	{
		// nesting counts from 0 at the record given to Write, while depth only sets the tabs, so a
		// large starting depth does not use up the limit.
		if (nesting >= zXML::kMaxDepth) {
			if (fError == 0)
				fError = zerr_xml_too_deep;
			return;
		}
		const uint32_t content = content_options(record, options);
		if (holds_text(record)) {
			if ((content & zXML::kOptText) == 0)
				return;
			// Within an element the indent bit is already cleared by the text child itself, so
			// this acts only when the root is a text node.
			if ((content & zXML::kOptIndent) != 0)
				tabs(depth);
			encode(record.AsCString(kVarXMLText, ""), false, record, "text");
			return;
		}
		if ((options & zXML::kOptIndent) != 0)
			tabs(depth);
		zVariable::TextBuffer tagBuffer;
		const char* tag = record.AsCString(kVarXMLTag, "xml_tag", &tagBuffer);
		fOut += '<';
		fOut += tag;
		if ((content & zXML::kOptAttributes) != 0)
			write_attributes(record);
		// Decided by the children present, not by those written: an element whose only child is a
		// text gives "<a></a>" without kOptText, not "<a />".
		if (record.HasChildren()) {
			fOut += '>';
			if ((content & zXML::kOptIndent) != 0)
				fOut += fNewline;
			for (const zRecord* child : record.Children())
				write_record(*child, content, depth + 1, nesting + 1);
			if ((content & zXML::kOptIndent) != 0)
				tabs(depth);
			fOut += "</";
			fOut += tag;
			fOut += '>';
		} else {
			fOut += " />";
		}
		// Tests options, like the tabs before the tag, because this newline belongs to the
		// parent's layout.
		if ((options & zXML::kOptIndent) != 0)
			fOut += fNewline;
		if (fOut.size() >= kFlushBytes)
			flush();
	}

	void write_attributes(const zRecord& record)
	{
		zStringID* registry = zStringID::Default();
		const int32_t count = record.VariableCount();
		for (int32_t i = 0; i < count; i++) {
			const zVarID id = record.VariableID(i);
			const zVariable* variable = record.Find(id);
			// The tag is already written as the element's name. The text variable cannot turn up
			// here, since records holding it return earlier.
			if (id == kVarXMLTag || variable == nullptr || variable->Type() == zVariable::kTypeNone)
				continue;
			zXMLNames::NameBuffer unnamed;
			const char* name = zXMLNames::AttributeName(registry, id, &unnamed);
			zVariable::TextBuffer valueBuffer;
			fOut += ' ';
			fOut += name;
			fOut += "=\"";
			encode(variable->AsCString("", &valueBuffer), true, record, name);
			fOut += '"';
		}
	}

	void encode(const char* text, bool attribute, const zRecord& record, const char* what)
	{
		StringSink sink{fOut};
		zXMLEncode::Report report;
		zXMLEncode::Encode(text, attribute, sink, &report);
		if (report.Replaced()) {
			// A text node is named by the element that holds it.
			const zRecord& element = !attribute && record.Parent() != nullptr ? *record.Parent() : record;
			zVariable::TextBuffer tagBuffer;
			zTrace::Default()->TraceNote("zXML: %s in <%s> written with %s replaced (line %d)\n", what,
				element.AsCString(kVarXMLTag, "xml_tag", &tagBuffer),
				report.control ? "control characters" : "bytes that are not UTF-8",
				static_cast<int>(report.lastReplaced));
		}
	}

	void tabs(int32_t depth)
	{
		if (depth > 0)
			fOut.append(static_cast<size_t>(depth), '\t');
	}

	void flush()
	{
		// Without a stream the string must survive, as WriteFile reads it through Output.
		if (fStream == nullptr || fOut.empty())
			return;
		if (fError == 0) {
			int32_t written = 0;
			int32_t result = fStream->Write(fOut.data(), static_cast<int32_t>(fOut.size()), &written);
			if (result != 0)
				fError = result;
		}
		// Cleared after a failure too, so the rest of the walk does not pile up text that will not
		// be sent.
		fOut.clear();
	}

	zStream* fStream;  // not owned; null keeps everything in fOut
	const char* fNewline;
	std::string fOut;
	int32_t fError = 0;
};

}  // namespace

int32_t zXML::WriteStream(uint32_t options, const zRecord* record, zStream* stream, const char* newline,
	int32_t depth)
{
	if (record == nullptr || stream == nullptr)
		return zerr_bad_argument;
	Writer writer(stream, newline);
	return writer.Write(*record, options, depth);
}

int32_t zXML::WriteFile(uint32_t options, const zRecord* record, const char* path, const char* newline,
	int32_t depth)
{
	if (record == nullptr || path == nullptr)
		return zerr_failed;
	Writer writer(nullptr, newline);
	// The whole document is rendered before the path is used, so a tree that cannot be written
	// leaves the file alone.
	if (int32_t result = writer.Write(*record, options, depth); result != 0)
		return result;
	const std::string& text = writer.Output();
	return zFileStream::SaveAtomically(path, text.data(), text.size());
}

int32_t zXML::RecordToBuffer(zBuffer* buffer, const zRecord* record, uint32_t options, bool terminate,
	bool withHeader)
{
	if (buffer == nullptr || record == nullptr)
		return zerr_failed;
	zBufferStream stream(buffer, zBufferStream::kDefaultGrowStep);
	int32_t result = 0;
	if (withHeader)
		result = stream.Write(kXML_Header, kHeaderLength, nullptr);
	if (result == 0)
		result = WriteStream(options, record, &stream, "\n", 0);
	// Writes the literal's null byte, which then counts in the buffer's length.
	if (result == 0 && terminate)
		result = stream.Write("", 1, nullptr);
	// Done on failure as well, so the buffer is trimmed on either way out.
	stream.ResizeBufferToFit();
	return result == 0 ? 0 : result;
}

// Compares the rendered bytes, so the order of attributes and children matters, while the type of
// a value does not: the number 1 equals the text "1". kOptText is not given, so the wording of
// text nodes is not compared. A tree that cannot be rendered equals nothing, not even itself.
bool zXML::AreRecordsEqualUsingXMLBuffers(const zRecord& a, const zRecord& b)
{
	zBuffer first;
	zBuffer second;
	if (RecordToBuffer(&first, &a, kOptAttributes, false, false) != 0
		|| RecordToBuffer(&second, &b, kOptAttributes, false, false) != 0)
		return false;
	return first.Length() == second.Length()
		&& (first.Length() == 0 || std::memcmp(first.Data(), second.Data(), first.Length()) == 0);
}

void zXML::DEBUG_PrintAsXML(const zRecord& record)
{
	zMemoryStream stream(4096);
	WriteStream(kOptAttributes | kOptText, &record, &stream, "\n", 0);
}
