#pragma once

class zRecord;

// The base of accessors that read and write a layer object's geometry
// fields (soObjectKeys.h) in its event record. It borrows the record and
// neither checks nor locks it: whoever points it at a record holds that
// record's table lock while the accessor is used.
class soObjectAccessor {
public:
	soObjectAccessor() = default;
	virtual ~soObjectAccessor();

	void SetRecord(zRecord* record) { fRecord = record; }
	virtual zRecord* GetRecord() const { return fRecord; }

private:
	zRecord* fRecord = nullptr;  // not owned; null until set
};
