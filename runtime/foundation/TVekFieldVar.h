// A field variable ("CU012"): field i of the current record of a data file,
// read and written through the data-file object of the file's description
// (delimited, sorted or fixed-width, as OpenDataFile chooses), which the
// variable opens on first use and keeps until it is deleted.
//
// The value is the field's whole content: its width in a fixed-width file
// (padding included), its bytes in the current record of a delimited one. A
// read that finds fewer bytes (no such record) gives those bytes only.
// Writes go through the data file's write-field operation, which cuts, pads
// and aligns; a field the record or the layout lacks is not written.
//
// Errors: the data file's TXCeptFile; a file that another user holds
// (access denied, sharing violation) is TXCeptFile code 1.
//
// Made by TVekVariableTable for one use and deleted by its caller; the
// description (owned by the logical-file table) outlives it. Used by one
// thread; the data file holds the description's lock per operation.
#pragma once

#include "foundation/TVekVariable.h"

#include <memory>
#include <vector>

class TFileDescription;
class TVekDatabase;

class TVekFieldVar : public TVekVariable {
public:
    // fieldIndex: 0-based.
    TVekFieldVar(TFileDescription& description, uint32_t fieldIndex);
    ~TVekFieldVar() override;

    void Set(const void* bytes, uint32_t length) override;
    [[nodiscard]] const uint8_t* GetData() override;
    [[nodiscard]] uint32_t GetLength() override;

    [[nodiscard]] uint32_t GetFieldIndex() const { return m_fieldIndex; }

private:
    TVekDatabase& Database(); // opens on first use

    TFileDescription& m_description;
    uint32_t m_fieldIndex;
    std::unique_ptr<TVekDatabase> m_database;
    std::vector<uint8_t> m_readBuffer; // the field as last read, and a NUL
    uint32_t m_valueLength = 0;        // the field length last obtained
    bool m_lengthKnown = false;
};
