// MCS: CRC-16, XOR, CRC-32 or SHA-1 of a text or of a whole file.
#include "instructions/TVekFctMath.h"

#include "foundation/Checksums.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TFile.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/CriticalSection.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

enum class ChecksumKind { Crc16, Xor, Crc32, Sha1 };

// Keywords are compared exactly: "crc16" is no keyword.
std::optional<ChecksumKind> FindKind(std::string_view keyword)
{
    if (keyword == "CRC" || keyword == "CRC16")
        return ChecksumKind::Crc16;
    if (keyword == "XOR")
        return ChecksumKind::Xor;
    if (keyword == "CRC32")
        return ChecksumKind::Crc32;
    if (keyword == "SHA")
        return ChecksumKind::Sha1;
    return std::nullopt;
}

// The texts of the results: CRC-16 and XOR as five decimal digits (a negative
// XOR as a minus sign and four digits), CRC-32 and SHA-1 in upper-case
// hexadecimal.
std::string DecimalText(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05d", static_cast<int>(value));
    return text;
}

std::string Crc32Text(uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

std::string DigestText(const uint8_t (&digest)[20])
{
    std::string text;
    text.reserve(40);
    for (const uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
        text += pair;
    }
    return text;
}

std::string OfText(ChecksumKind kind, std::string_view data)
{
    const auto length = static_cast<uint32_t>(data.size());
    switch (kind) {
    case ChecksumKind::Crc16: return DecimalText(Crc16(data.data(), length, 0xFFFF, 0));
    case ChecksumKind::Xor: {
        uint8_t sum = 0;
        for (const char c : data)
            sum ^= static_cast<uint8_t>(c);
        return DecimalText(static_cast<int8_t>(sum));
    }
    case ChecksumKind::Crc32: return Crc32Text(Crc32(data.data(), length, 0xFFFFFFFF, 0));
    case ChecksumKind::Sha1: {
        uint8_t digest[20];
        Sha1Digest(data.data(), static_cast<int32_t>(length), digest);
        return DigestText(digest);
    }
    }
    throw TException();
}

std::string OfFile(ChecksumKind kind, TFile& file)
{
    switch (kind) {
    case ChecksumKind::Crc16: return DecimalText(file.Crc16());
    case ChecksumKind::Xor: return DecimalText(static_cast<int16_t>(file.ChecksumXor()));
    case ChecksumKind::Crc32: return Crc32Text(file.Crc32());
    case ChecksumKind::Sha1: {
        uint8_t digest[20];
        file.Sha1(digest);
        return DigestText(digest);
    }
    }
    throw TException();
}

// The file of a logical name. One that the script keeps open through its
// entry is read through the entry as it is kept (its position comes back
// afterwards), since the open file shares with nobody.
std::string OfLogicalFile(ChecksumKind kind, TLogicalFiles& files, const std::wstring& name)
{
    const std::wstring path = files.GetFullPath(name, true);
    if (TFileDescription* entry = files.Find(name, false)) {
        Platform::CriticalSectionGuard guard(entry->GetLock());
        if (entry->GetKeptFile() != nullptr) {
            TFile file(path, entry->GetKeptMode(), entry);
            return OfFile(kind, file);
        }
    }
    // A missing file is a failure like any other file error, never a
    // success that leaves the variable as it was.
    if (!TFile::Exists(path))
        throw TXCeptFile(TXCeptFile::kNotFound);
    TFile file(path, 0);
    return OfFile(kind, file);
}

} // namespace

void TVekFctMathChecksum::CheckParams()
{
    CheckAtLeast(5);
}

int32_t TVekFctMathChecksum::Execute()
{
    SetSuccess();
    const char source = GetArgLetterOr(3, 'S');
    const std::string_view keyword = GetArgBytes(2);
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    try {
        const std::optional<ChecksumKind> kind = FindKind(keyword);
        if (!kind)
            throw TException();
        if (source == 'S') {
            result->SetBytes(OfText(*kind, GetArgBytes(4)));
        } else if (source == 'F') {
            TLogicalFiles* files = m_variables->GetLogicalFiles();
            if (files == nullptr)
                throw TException();
            result->SetBytes(OfLogicalFile(*kind, *files, GetArgWide(4)));
        } else {
            throw TException();
        }
    } catch (const TException&) {
        SetError(nullptr);
        result->SetBytes("?");
    }
    return 0;
}
