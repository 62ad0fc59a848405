/*
 * Reads and writes one field of a data file's current record. The data-file object is opened on
 * first use and kept, and the field's width is cached until Set writes new bytes. GetData asks
 * GetLength for the width and then reads that many bytes.
 */
#include "foundation/TVekFieldVar.h"

#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"

#include <algorithm>

TVekFieldVar::TVekFieldVar(TFileDescription& description, uint32_t fieldIndex)
    : TVekVariable(kFieldVariableNumber)
    , m_description(description)
    , m_fieldIndex(fieldIndex)
{
}

TVekFieldVar::~TVekFieldVar() = default;

TVekDatabase& TVekFieldVar::Database()
{
    // A failed open throws access denied.
    if (!m_database) {
        m_database = OpenDataFile(m_description);
        if (!m_database)
            throw TXCeptFile(TXCeptFile::kAccessDenied);
    }
    return *m_database;
}

void TVekFieldVar::Set(const void* bytes, uint32_t length)
{
    static const char kEmpty = '\0';
    // A zero-length write still hands WriteField a non-null pointer.
    const char* data = length > 0 ? static_cast<const char*>(bytes) : &kEmpty;
    (void)Database().WriteField(m_fieldIndex, data, length);
    // The write may change the field's width, so the next GetLength asks the file again.
    m_lengthKnown = false;
}

uint32_t TVekFieldVar::GetLength()
{
    if (!m_lengthKnown) {
        m_valueLength = Database().GetFieldWidth(m_fieldIndex);
        m_lengthKnown = true;
    }
    return m_valueLength;
}

const uint8_t* TVekFieldVar::GetData()
{
    const uint32_t length = GetLength();
    // Zeroed, so that a short read never shows stale bytes.
    m_readBuffer.assign(static_cast<size_t>(length) + 1, 0);
    const uint32_t got
        = Database().ReadField(m_fieldIndex, reinterpret_cast<char*>(m_readBuffer.data()), length + 1);
    // A short read also shortens the cached length: width 5 with 3 bytes read makes GetLength
    // return 3 afterwards.
    m_valueLength = std::min(got, length);
    return m_readBuffer.data();
}
