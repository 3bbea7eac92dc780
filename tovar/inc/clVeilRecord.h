#pragma once
#include <cstdint>

#include "zColor.h"
#include "zRect.h"
#include "zVariable.h"

class zRecord;

// Layer bits of a title element, as layer masks select them.
constexpr uint8_t kVeilLayerStatic = 0x01;
constexpr uint8_t kVeilLayerDynamic = 0x02;

// Reads and edits a title template: a record tree whose root carries the
// title's size ('wdth', 'hght'), an optional background ('colr') and
// default position ('dPos'), and whose children, nested to any depth, are
// its elements: images ('url.'), texts ('text', 'txID', font keys) and
// colour boxes, placed by 'rect' or by the flow of their parent.
//
// Binds to a record it does not own; whoever owns the record serialises
// access to it.
class clVeilRecord {
public:
	// One text element of a title. Unbound, every getter returns its
	// default and every setter does nothing. Setters report the change to
	// the record's table, if any, only when the value changed.
	class Text {
	public:
		Text() = default;
		zRecord* Record() const { return fRecord; }

		const char* TextID(const char* def) const;
		// A value that is not text is formatted into the buffer.
		const char* String(const char* def, zVariable::TextBuffer* buffer) const;
		const char* FontFamily(const char* def) const;
		const char* FontJust(const char* def) const;
		int32_t FontSize(int32_t def) const;
		const char* FontStyle(const char* def) const;
		zColor Color(const zColor& def) const;
		zRect Rect(const zRect& def) const;

		// A null text removes the key.
		void SetTextID(const char* id);
		void SetFontID(const char* fontID);
		void SetString(const char* text);
		void SetFontFamily(const char* family);
		void SetFontStyle(const char* style);
		void SetFontSize(int32_t size);
		void SetFontJust(const char* letters);
		void SetColor(const zColor& color);
		void SetRect(const zRect& rect);

	private:
		friend class clVeilRecord;
		zRecord* fRecord = nullptr;  // not owned
	};

	explicit clVeilRecord(zRecord& root) : fRoot(&root) {}

	bool HasBackGroundColor() const;
	void SetBackGroundColor(const zColor& color);
	zColor BackGroundColor(const zColor& def) const;
	const char* DefaultPosition(const char* def) const;

	// Binds text to the first record, depth-first with the root first,
	// whose 'txID' read as an integer equals the id (no 'txID' counts as
	// 0). 0, or -1 with text unbound.
	int32_t GetText(Text& text, int32_t textID);

	// The element's layer: dynamic when its "layer" text begins with 'd',
	// static otherwise.
	static uint8_t LayerBit(const zRecord& element);
	// The first letter of the element's tag when it names a kind: 'i'
	// image, 't' text, 'c' colour box; 0 for anything else.
	static char ElementKind(const zRecord& element);
	// The ID of the "layer" field.
	static zVarID LayerID();

private:
	zRecord* fRoot;  // not owned
};
