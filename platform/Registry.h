// The terminal's registry, kept in a text file of the terminal root.
//
// Keys are paths under four roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
// HKEY_CLASSES_ROOT, HKEY_USERS) with
// names compared without regard to case; values are typed: text, expandable
// text, multi-text, 32-bit number, binary. The default file is the terminal
// path "\Windows\registry.dat".
//
// File layout (UTF-8 text, one item per line, LF or CR LF):
//   VEK registry 1                                first line, the version
//   [HKEY_LOCAL_MACHINE\Software\Vek]             a key (every key is listed)
//   name=text:value                               value lines of that key:
//   name=expand:value                             text and expandable text,
//   name=multi:item,item                          multi-text ("multi:" the
//                                                 empty list, "multi:%" the
//                                                 list of one empty item),
//   name=number:42                                a number (decimal),
//   name=binary:0a0b                              bytes as hexadecimal pairs
// Names, texts and items are written with "%", "=", ",", "[", "]" and control
// characters as %XX (their UTF-8 bytes), so any name and any text survive.
//
// Every change is saved whole through ReplaceFile (platform/ReplaceFile.h): a
// temporary file beside the registry, flushed, then renamed over it; a value
// set to what the file already holds (type, data and the name as written) is
// not saved again. A file that does not read back (bad version, bad line,
// bigger than 16 MiB) answers InvalidData (13) to every call, is copied once to
// "<file>.corrupt" and is never written over. Keys are at most 512 names deep
// below their root; a deeper key path answers 87, a deeper key in the file
// makes it damaged. Errors: 2 for a missing key or value, 87 for an empty or
// bad key path.
//
// Thread-safe. Across processes every call takes a lock (flock of
// "<file>.lock"; shared to read, exclusive to change) and reads the file again
// when it changed since it was last read.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class RegistryRoot { LocalMachine, CurrentUser, ClassesRoot, Users };

// Type numbers as the terminal's registry numbered them.
enum class RegistryType : uint32_t {
    Text = 1,
    ExpandText = 2,
    Binary = 3,
    Number = 4,
    MultiText = 7,
};

struct RegistryValue {
    RegistryType Type = RegistryType::Text;
    std::wstring Text;               // Text, ExpandText
    std::vector<std::wstring> Texts; // MultiText
    uint32_t Number = 0;             // Number
    std::vector<uint8_t> Bytes;      // Binary

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

inline constexpr wchar_t kRegistryFile[] = L"\\Windows\\registry.dat";

// A value's text as the file writes it after "name=" ("multi:a,b",
// "number:42"), and back: false for text that is no value. Other stores of
// typed values keep their values in the same form.
[[nodiscard]] std::string FormatRegistryValue(const RegistryValue& value);
[[nodiscard]] bool ParseRegistryValue(std::string_view text, RegistryValue& value);

class Registry {
public:
    // The registry of a terminal path (mapped when first used).
    explicit Registry(std::wstring_view terminalPath = kRegistryFile);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Creates the key and every key above it; fine when it exists.
    [[nodiscard]] Status CreateKey(RegistryRoot root, std::wstring_view key);
    // Success when the key exists, FileNotFound (2) otherwise.
    [[nodiscard]] Status OpenKey(RegistryRoot root, std::wstring_view key);
    // Deletes the key with its values and sub-keys.
    [[nodiscard]] Status DeleteKey(RegistryRoot root, std::wstring_view key);

    // Sets a value, creating its key when missing.
    [[nodiscard]] Status SetValue(RegistryRoot root, std::wstring_view key,
        std::wstring_view name, const RegistryValue& value);
    [[nodiscard]] Result<RegistryValue> GetValue(RegistryRoot root, std::wstring_view key,
        std::wstring_view name);
    [[nodiscard]] Status DeleteValue(RegistryRoot root, std::wstring_view key,
        std::wstring_view name);

    // Names as they were written, in case-insensitive order.
    [[nodiscard]] Result<std::vector<std::wstring>> EnumerateValues(RegistryRoot root,
        std::wstring_view key);
    [[nodiscard]] Result<std::vector<std::wstring>> EnumerateSubKeys(RegistryRoot root,
        std::wstring_view key);

    struct Key;

private:
    enum class LockKind { Shared, Exclusive };
    class FileLock;

    // Brings the tree up to date with the file, its host path (under the lock).
    [[nodiscard]] Status Refresh(const std::filesystem::path& file);
    [[nodiscard]] Status Save(const std::filesystem::path& file);
    [[nodiscard]] Status HostFile(std::filesystem::path& path);
    // Every public call: the key's names (InvalidParameter for a key that
    // does not split or has fewer than minimumDepth names), the process lock,
    // the file's host path (found once for the call), the file lock, a fresh
    // tree; then body(names, file) under them.
    template <typename Answer, typename Body>
    Answer Locked(LockKind kind, std::wstring_view key, size_t minimumDepth, Body body);
    // The names of a key's values or of its subkeys, in the order of the
    // enumerations.
    enum class Listing { Values, SubKeys };
    [[nodiscard]] Result<std::vector<std::wstring>> ListNames(RegistryRoot root,
        std::wstring_view key, Listing listing);

    std::mutex m_lock;
    std::wstring m_terminalPath;
    std::unique_ptr<Key> m_tree;   // guarded by m_lock; the two roots
    bool m_corrupt = false;        // guarded by m_lock
    struct Stamp {
        int64_t ModifiedNs = -1;
        uint64_t Size = 0;
        uint64_t Inode = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    } m_stamp;                     // guarded by m_lock; of the file last read
};

} // namespace Platform
