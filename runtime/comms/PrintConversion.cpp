#include "comms/PrintConversion.h"

#include "foundation/TException.h"
#include "foundation/TFile.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr size_t kBlock = 1024;

// Copies converted bytes into an output block that goes out whenever it is
// full and at the end of each piece.
class PrintWriter {
public:
    PrintWriter(const PrintSwitches& switches, const VariableLookup& lookup, const PrintWrite& write)
        : m_switches(switches)
        , m_lookup(lookup)
        , m_write(write)
    {
    }

    // One piece of the file; a reference or an escape among its last two
    // bytes cannot be finished and is copied as it is.
    bool Convert(std::span<const uint8_t> piece)
    {
        for (size_t i = 0; i < piece.size(); ++i) {
            const uint8_t byte = piece[i];
            const bool room = i + 2 < piece.size();
            if (byte == '&' && m_switches.Variables && room) {
                const std::string_view name(reinterpret_cast<const char*>(piece.data() + i + 1), 2);
                const std::optional<std::string> value = m_lookup ? m_lookup(name) : std::nullopt;
                if (value) {
                    if (!Put(*value))
                        return false;
                    i += 2;
                }
                continue; // without such a variable only the "&" goes
            }
            if (byte == '\\' && m_switches.HexEscapes && room) {
                const int high = HexDigit(piece[i + 1]);
                const int low = HexDigit(piece[i + 2]);
                if (high >= 0 && low >= 0) {
                    if (!Put(static_cast<uint8_t>(high << 4 | low)))
                        return false;
                    i += 2;
                }
                continue; // a backslash that escapes nothing is dropped
            }
            if ((byte == '\r' && !m_switches.KeepCarriageReturns) || (byte == '\n' && !m_switches.KeepLineFeeds))
                continue;
            if (!Put(byte))
                return false;
        }
        return Flush();
    }

private:
    static int HexDigit(uint8_t c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    bool Put(uint8_t byte)
    {
        m_out[m_used++] = byte;
        return m_used < m_out.size() || Flush();
    }
    bool Put(std::string_view text)
    {
        if (text.size() > m_out.size()) {
            // Longer than the block: what is buffered goes first, then the value.
            return Flush() && m_write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        }
        for (const char c : text)
            if (!Put(static_cast<uint8_t>(c)))
                return false;
        return true;
    }
    bool Flush()
    {
        const size_t used = std::exchange(m_used, 0);
        return used == 0 || m_write(std::span(m_out.data(), used));
    }

    const PrintSwitches& m_switches;
    const VariableLookup& m_lookup;
    const PrintWrite& m_write;
    std::array<uint8_t, kBlock> m_out {};
    size_t m_used = 0;
};

} // namespace

PrintOutcome PrintConverted(std::wstring_view path, uint32_t offset, int64_t length, const PrintSwitches& switches,
    const VariableLookup& lookup, const PrintWrite& write, const PrintProgress& progress)
{
    try {
        TFile file(path, 0);
        const uint32_t size = file.GetLength();
        if (offset > size)
            return PrintOutcome::Done;
        if (file.Seek(offset) != offset)
            return PrintOutcome::Failed;
        uint64_t left = size - offset;
        if (length >= 0)
            left = std::min<uint64_t>(left, static_cast<uint64_t>(length));
        PrintWriter writer(switches, lookup, write);
        std::array<uint8_t, kBlock> piece {};
        size_t carried = 0; // bytes moved to the front from the last piece
        uint64_t read = 0;
        while (left > 0) {
            const auto want = static_cast<uint32_t>(std::min<uint64_t>(left, kBlock - carried));
            const uint32_t got = file.Read(piece.data() + carried, want);
            read += got;
            // A file that ends early: what came is the rest.
            left = got < want ? 0 : left - got;
            const size_t filled = carried + got;
            carried = 0;
            size_t convert = filled;
            if (filled == kBlock && left > 0)
                convert = kBlock - 2; // the last two go with the next piece
            if (!writer.Convert(std::span<const uint8_t>(piece.data(), convert)))
                return PrintOutcome::Failed;
            if (convert < filled) {
                piece[0] = piece[kBlock - 2];
                piece[1] = piece[kBlock - 1];
                carried = 2;
            }
            if (progress && !progress(read))
                return PrintOutcome::Stopped;
        }
        return PrintOutcome::Done;
    } catch (const TXCeptFile&) {
        return PrintOutcome::Failed;
    }
}
