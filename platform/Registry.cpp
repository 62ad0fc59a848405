#include "platform/Registry.h"

#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

namespace Platform {

// A key: its name as written, its values and sub-keys by upper-case name.
struct Registry::Key {
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();

    std::wstring Name;
    // Keyed by the upper-case name, so lookups ignore case and the map's order is the enumeration
    // order. The pair keeps the name as last written beside the value.
    std::map<std::wstring, std::pair<std::wstring, RegistryValue>> Values;
    // Each sub-key is owned here, and the key's own `Name` keeps its spelling.
    std::map<std::wstring, std::unique_ptr<Key>> SubKeys;
};

// Frees the keys below from a list, not by recursion: the stack of a tree
// destroyed key by key grows with its depth.
Registry::Key::~Key()
{
    std::vector<std::unique_ptr<Key>> pending;
    for (auto& [upper, child] : SubKeys)
        pending.push_back(std::move(child));
    SubKeys.clear();
    while (!pending.empty()) {
        // Moving a key's children into the list before it is destroyed at the end of this
        // iteration leaves its `SubKeys` empty. Its own destructor then has nothing to walk, and
        // the stack never holds more than one of these destructors.
        std::unique_ptr<Key> key = std::move(pending.back());
        pending.pop_back();
        for (auto& [upper, child] : key->SubKeys)
            pending.push_back(std::move(child));
        key->SubKeys.clear();
    }
}

namespace {

namespace fs = std::filesystem;

// `Parse` accepts a file only when its first line is exactly this text.
constexpr char kVersionLine[] = "VEK registry 1";
// A file above this size is treated as damaged without being read.
constexpr uint64_t kMaxFileBytes = 16u * 1024 * 1024;
// Counts names below the root; `Parse` allows one more because its paths include the root name.
constexpr size_t kMaxKeyDepth = 512;
// The spelling of a multi-text of one empty item ("multi:" is the empty list).
constexpr std::string_view kOneEmptyItem = "%";
// In the order of RegistryRoot.
constexpr const wchar_t* kRootNames[] = {L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER", L"HKEY_CLASSES_ROOT",
    L"HKEY_USERS"};

const wchar_t* RootName(RegistryRoot root)
{
    // Indexes by the enum's value, so `kRootNames` must stay in the order of `RegistryRoot`.
    return kRootNames[static_cast<size_t>(root)];
}

// Splits "A\B\C" into its names; false for an empty name inside the path
// and for more than kMaxKeyDepth names.
bool SplitKey(std::wstring_view key, std::vector<std::wstring>& names,
    size_t maxNames = kMaxKeyDepth)
{
    names.clear();
    size_t start = 0;
    // Traces: "A\B\" gives A and B (the trailing backslash is dropped). "" gives no names and
    // true, which stands for the root itself. "\A" and "A\\B" fail on their empty name. After the
    // last name `start` passes `key.size()` and the loop ends.
    while (start <= key.size()) {
        size_t end = key.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = key.size();
        std::wstring_view name = key.substr(start, end - start);
        if (name.empty()) {
            if (end == key.size() && !names.empty())
                break; // a trailing backslash
            if (!(start == 0 && end == key.size()))
                return false;
        } else {
            // The limit is checked before adding, so with 512 the 513th name fails.
            if (names.size() == maxNames)
                return false;
            names.emplace_back(name);
        }
        start = end + 1;
    }
    return true;
}

// --- Text form ----------------------------------------------------------------

std::string Escape(std::wstring_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Escapes the UTF-8 bytes, not the characters. "a=b" becomes "a%3Db", while bytes of 0x80 and
    // above pass through unchanged.
    for (unsigned char byte : WideToUtf8(text)) {
        if (byte < 0x20 || byte == 0x7F || byte == '%' || byte == '=' || byte == ',' ||
            byte == '[' || byte == ']') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Returns -1 for any non-hex character; both letter cases are accepted.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Collects raw bytes first and converts from UTF-8 once. A character escaped as several %XX bytes
// therefore comes back whole. `out` is left as it was when the text fails.
bool Unescape(std::string_view text, std::wstring& out)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // "%4" at the end has `i + 2 == size`, so an escape cut short is refused.
        if (i + 2 >= text.size())
            return false; // a cut-off escape
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    out = Utf8ToWide(bytes);
    return true;
}

std::string FormatValue(const RegistryValue& value)
{
    switch (value.Type) {
    case RegistryType::Text: return "text:" + Escape(value.Text);
    case RegistryType::ExpandText: return "expand:" + Escape(value.Text);
    case RegistryType::Number: return "number:" + std::to_string(value.Number);
    case RegistryType::MultiText: {
        std::string out = "multi:";
        // One empty item would otherwise print as "multi:", the same as the empty list. A lone "%"
        // can never come from `Escape`, which turns '%' into "%25", so it marks this case
        // unambiguously.
        if (value.Texts.size() == 1 && value.Texts.front().empty())
            return out.append(kOneEmptyItem);
        for (size_t i = 0; i < value.Texts.size(); ++i) {
            if (i != 0)
                out += ',';
            out += Escape(value.Texts[i]);
        }
        return out;
    }
    case RegistryType::Binary: {
        // Binary is written in lower case; `ParseValue` accepts either case.
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out = "binary:";
        for (uint8_t byte : value.Bytes) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        return out;
    }
    }
    // Reached only for a `Type` outside the enum's listed values.
    return "text:";
}

bool ParseValue(std::string_view text, RegistryValue& value)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view type = text.substr(0, colon);
    const std::string_view data = text.substr(colon + 1);
    // Clears fields from any earlier use; a failing parse may leave `value` partly filled.
    value = RegistryValue{};
    if (type == "text" || type == "expand") {
        value.Type = type == "text" ? RegistryType::Text : RegistryType::ExpandText;
        return Unescape(data, value.Text);
    }
    if (type == "number") {
        // At most ten digits keeps `stoull` from overflowing or throwing. 4294967296 (ten digits)
        // then fails the `UINT32_MAX` check, while 12345678901 fails here.
        if (data.empty() || data.size() > 10 || data.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const uint64_t number = std::stoull(std::string(data));
        if (number > UINT32_MAX)
            return false;
        value.Type = RegistryType::Number;
        value.Number = static_cast<uint32_t>(number);
        return true;
    }
    if (type == "multi") {
        value.Type = RegistryType::MultiText;
        if (data.empty())
            return true;
        if (data == kOneEmptyItem) {
            value.Texts.emplace_back();
            return true;
        }
        // Splits at each comma; commas inside items were written as "%2C" and do not split. "a,,b"
        // gives three items with an empty middle one, and "," gives two empty items.
        size_t start = 0;
        for (;;) {
            const size_t comma = data.find(',', start);
            std::wstring item;
            if (!Unescape(data.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start), item))
                return false;
            value.Texts.push_back(std::move(item));
            if (comma == std::string_view::npos)
                return true;
            start = comma + 1;
        }
    }
    if (type == "binary") {
        // Each byte needs two digits: "0a0b" gives 0x0A, 0x0B and "0a0" fails.
        if (data.size() % 2 != 0)
            return false;
        value.Type = RegistryType::Binary;
        for (size_t i = 0; i < data.size(); i += 2) {
            const int high = HexDigit(data[i]);
            const int low = HexDigit(data[i + 1]);
            if (high < 0 || low < 0)
                return false;
            value.Bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        return true;
    }
    return false;
}

std::unique_ptr<Registry::Key> EmptyTree()
{
    // The unnamed top key holds all four roots under their upper-case names. `Find` relies on each
    // of them being present when it calls `at`.
    auto tree = std::make_unique<Registry::Key>();
    for (const wchar_t* name : kRootNames) {
        auto root = std::make_unique<Registry::Key>();
        root->Name = name;
        tree->SubKeys.emplace(ToUpper(name), std::move(root));
    }
    return tree;
}

Registry::Key* Find(Registry::Key& tree, RegistryRoot root, const std::vector<std::wstring>& names,
    bool create)
{
    // Root names in `kRootNames` are already upper case; `ToUpper` keeps the lookup independent of
    // that.
    Registry::Key* key = tree.SubKeys.at(ToUpper(RootName(root))).get();
    for (const std::wstring& name : names) {
        auto found = key->SubKeys.find(ToUpper(name));
        if (found == key->SubKeys.end()) {
            // Without `create`, the first missing name ends the walk with `nullptr`.
            if (!create)
                return nullptr;
            auto child = std::make_unique<Registry::Key>();
            // A created key takes the spelling asked for, while an existing key keeps its first
            // spelling.
            child->Name = name;
            found = key->SubKeys.emplace(ToUpper(name), std::move(child)).first;
        }
        key = found->second.get();
    }
    return key;
}

void WriteKey(const Registry::Key& key, const std::string& path, std::string& out)
{
    // Writes the header line, then one line per value in upper-case name order.
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [upper, value] : key.Values)
        out += Escape(value.first) + "=" + FormatValue(value.second) + "\n";
}

// Writes a root and every key below it, parents first. One path grows and
// shrinks as the walk goes down and up, so a deep key costs no copies.
void Write(const Registry::Key& root, std::string& out)
{
    struct Level {
        const Registry::Key* Key;
        std::map<std::wstring, std::unique_ptr<Registry::Key>>::const_iterator Next;
        // `PathLength` is the length of the path up to this key, where its children's names start.
        size_t PathLength;
    };
    std::string path = Escape(root.Name);
    WriteKey(root, path, out);
    std::vector<Level> levels{{&root, root.SubKeys.begin(), path.size()}};
    while (!levels.empty()) {
        Level& level = levels.back();
        // A key whose children are all written is popped, and the walk resumes at its parent's
        // next child.
        if (level.Next == level.Key->SubKeys.end()) {
            levels.pop_back();
            continue;
        }
        const Registry::Key& child = *level.Next->second;
        // Advanced before the push below, because `push_back` may reallocate `levels` and leave
        // `level` dangling.
        ++level.Next;
        // Cuts the previous sibling's name off. After "HKEY_USERS\A\B" is written, the next child
        // of A starts again from "HKEY_USERS\A".
        path.resize(level.PathLength);
        path += '\\';
        path += Escape(child.Name);
        WriteKey(child, path, out);
        levels.push_back({&child, child.SubKeys.begin(), path.size()});
    }
}

// Reads the text form; false for anything that is not one.
bool Parse(std::string_view text, Registry::Key& tree)
{
    size_t position = 0;
    // Yields each line without its LF or CR LF, including a last line with no newline. It returns
    // false once `position` has passed the end.
    auto nextLine = [&](std::string_view& line) {
        if (position >= text.size())
            return false;
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        line = text.substr(position, end - position);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        position = end + 1;
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kVersionLine)
        return false;
    Registry::Key* current = nullptr;
    while (nextLine(line)) {
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return false;
            std::wstring path;
            if (!Unescape(line.substr(1, line.size() - 2), path))
                return false;
            // Names were escaped one by one, so a "\" in the text separates.
            std::vector<std::wstring> names;
            // Allows the root name plus 512 key names; "[]" is refused by the empty check.
            if (!SplitKey(path, names, kMaxKeyDepth + 1) || names.empty()) // the root and its keys
                return false;
            const std::wstring rootName = ToUpper(names.front());
            size_t rootIndex = 0;
            // The root name is matched case-insensitively, and its index becomes the
            // `RegistryRoot`.
            while (rootIndex < std::size(kRootNames) && rootName != kRootNames[rootIndex])
                ++rootIndex;
            if (rootIndex == std::size(kRootNames))
                return false;
            const auto root = static_cast<RegistryRoot>(rootIndex);
            names.erase(names.begin());
            // Every header creates its key, so a key with no values survives a save and a reread.
            current = Find(tree, root, names, true);
            continue;
        }
        const size_t equals = line.find('=');
        // A value line before any header, or a line with no '=', makes the whole file damaged.
        if (!current || equals == std::string_view::npos)
            return false;
        std::wstring name;
        RegistryValue value;
        if (!Unescape(line.substr(0, equals), name) || !ParseValue(line.substr(equals + 1), value))
            return false;
        // A later line with the same name in any case replaces the earlier one.
        current->Values[ToUpper(name)] = {name, std::move(value)};
    }
    return true;
}

// Whether no save of this host file ran before in this process (on the
// current terminal root).
bool FirstSaveInProcess(const fs::path& file)
{
    static std::mutex lock;
    // Allocated and never freed, so the set is still usable after static destruction when exit
    // handlers save.
    static std::set<std::string>* saved = new std::set<std::string>; // used by exit handlers too
    static uint64_t generation = 0;
    std::lock_guard guard(lock);
    // A new terminal root generation empties the set, so files under the new root are searched
    // again.
    if (const uint64_t now = GetTerminalRootGeneration(); now != generation) {
        saved->clear();
        generation = now;
    }
    // Keyed by the host path; `insert` reports true only the first time.
    return saved->insert(file.native()).second;
}

} // namespace

std::string FormatRegistryValue(const RegistryValue& value)
{
    return FormatValue(value);
}

bool ParseRegistryValue(std::string_view text, RegistryValue& value)
{
    return ParseValue(text, value);
}

// Holds the lock file of the registry for one call.
class Registry::FileLock {
public:
    // The registry's folder is made when the lock file cannot be made for
    // want of it: its existence is not asked at every call.
    FileLock(const fs::path& file, LockKind kind)
    {
        const fs::path lock = fs::path(file) += ".lock";
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // `ENOENT` here means the folder is missing. Its creation error is ignored, because the
        // second `open` reports any failure.
        if (m_fd < 0 && errno == ENOENT) {
            std::error_code error;
            fs::create_directories(file.parent_path(), error);
            m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        }
        if (m_fd < 0) {
            m_error = ErrorFromErrno(errno);
            return;
        }
        // Blocks until the lock is granted, retrying only when a signal interrupts the wait.
        while (::flock(m_fd, kind == LockKind::Shared ? LOCK_SH : LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = ErrorFromErrno(errno);
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    [[nodiscard]] Error GetError() const { return m_error; }

private:
    int m_fd = -1;
    Error m_error = Error::Success;
};

// Touches no file; the host path is resolved at each call.
Registry::Registry(std::wstring_view terminalPath)
    : m_terminalPath(terminalPath)
    , m_tree(EmptyTree())
{
}

Registry::~Registry() = default;

Status Registry::HostFile(fs::path& path)
{
    Result<fs::path> host = ToHostPath(m_terminalPath);
    if (!host)
        return host.GetError();
    path = host.Value();
    return {};
}

Status Registry::Refresh(const fs::path& file)
{
    struct stat info {};
    // A missing file is an empty registry. The stamp is reset, so a file that appears later is
    // read.
    if (::stat(file.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return ErrorFromErrno(errno);
        m_tree = EmptyTree(); // no file yet: an empty registry
        m_corrupt = false;
        m_stamp = Stamp{};
        return {};
    }
    // Modification time in nanoseconds, size and inode. A file replaced by rename gets a new inode
    // even if time and size match.
    const Stamp stamp{static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<uint64_t>(info.st_size), static_cast<uint64_t>(info.st_ino)};
    // An unchanged file is not read again. A damaged one keeps answering `InvalidData` without
    // being reparsed.
    if (stamp == m_stamp)
        return m_corrupt ? Status(Error::InvalidData) : Status();
    // Stored before parsing, so damaged content is parsed once per change of the file.
    m_stamp = stamp;

    std::string text;
    bool readable = static_cast<uint64_t>(info.st_size) <= kMaxFileBytes;
    if (readable) {
        Result<File> input = File::OpenHost(file, FileAccess::Read,
            FileShare::Read | FileShare::Write | FileShare::Delete, FileDisposition::OpenExisting);
        if (!input)
            return input.GetError();
        text.resize(static_cast<size_t>(info.st_size));
        // Reads at most `st_size` bytes at once; a shorter read shrinks `text` to what arrived.
        Result<uint32_t> got = input->Read(text.data(), static_cast<uint32_t>(text.size()));
        if (!got)
            return got.GetError();
        text.resize(got.Value());
    }
    // Parsed into a fresh tree, so a failure leaves `m_tree` as it was.
    auto tree = EmptyTree();
    if (!readable || !Parse(text, *tree)) {
        m_corrupt = true;
        // Keep the damaged file for inspection; the registry itself is never
        // written over while it is damaged.
        const fs::path copy = fs::path(file) += ".corrupt";
        std::error_code error;
        // Only the first damaged copy is kept; later damage leaves it in place.
        if (!fs::exists(copy, error))
            fs::copy_file(file, copy, error);
        return Error::InvalidData;
    }
    m_corrupt = false;
    m_tree = std::move(tree);
    return {};
}

Status Registry::Save(const fs::path& file)
{
    std::string text = std::string(kVersionLine) + "\n";
    // Roots come out in upper-case order, with each key's values under its header.
    for (const auto& [upper, root] : m_tree->SubKeys)
        Write(*root, text);

    // Saves of earlier versions named their temporaries "<file>.tmp<pid>-<n>".
    // Only a process that has ended can have left them, and no process of
    // this version makes them: the folder is searched at the first save of
    // each registry file in this process, not at every save.
    if (FirstSaveInProcess(file))
        RemoveLeftovers(file.parent_path(), file.filename().string() + ".tmp");
    if (Status status = ReplaceFile(file, text); !status) {
        // The tree holds a change the file lacks. A stamp that never matches forces the next call
        // to reread the file and drop that change.
        m_stamp = Stamp{}; // read the file again next time
        return status;
    }
    struct stat info {};
    // Records the stamp of this process's own write, so the next call does not reread it. If
    // `stat` fails, the old stamp stays and the next call rereads.
    if (::stat(file.c_str(), &info) == 0)
        m_stamp = {static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<uint64_t>(info.st_size), static_cast<uint64_t>(info.st_ino)};
    return {};
}

template <typename Answer, typename Body>
Answer Registry::Locked(LockKind kind, std::wstring_view key, size_t minimumDepth, Body body)
{
    std::vector<std::wstring> names;
    // A bad path fails before any lock or file is touched. `minimumDepth` 1 lets `DeleteKey`
    // refuse a root.
    if (!SplitKey(key, names) || names.size() < minimumDepth)
        return Error::InvalidParameter;
    // The mutex is taken before the `flock`, so threads of this process never wait on each other
    // through the file lock.
    std::lock_guard guard(m_lock);
    // The file's host path is found once per call: the lock, the read and the
    // save of one call are of the same file.
    fs::path file;
    if (Status status = HostFile(file); !status)
        return status.GetError();
    FileLock fileLock(file, kind);
    if (fileLock.GetError() != Error::Success)
        return fileLock.GetError();
    // A failed or damaged read returns before `body`, so no change is saved over the file.
    if (Status status = Refresh(file); !status)
        return status.GetError();
    return body(names, file);
}

Status Registry::CreateKey(RegistryRoot root, std::wstring_view key)
{
    return Locked<Status>(
        LockKind::Exclusive, key, 0, [&](std::vector<std::wstring>& names, const fs::path& file) {
            // An existing key needs no save.
            if (Find(*m_tree, root, names, false))
                return Status();
            (void)Find(*m_tree, root, names, true);
            return Save(file);
        });
}

Status Registry::OpenKey(RegistryRoot root, std::wstring_view key)
{
    return Locked<Status>(LockKind::Shared, key, 0, [&](std::vector<std::wstring>& names, const fs::path&) {
        return Find(*m_tree, root, names, false) ? Status() : Status(Error::FileNotFound);
    });
}

Status Registry::DeleteKey(RegistryRoot root, std::wstring_view key)
{
    // Never a root: at least one name below it.
    return Locked<Status>(
        LockKind::Exclusive, key, 1, [&](std::vector<std::wstring>& names, const fs::path& file) {
            // `minimumDepth` 1 guarantees `names` is not empty. Erasing from the parent destroys
            // the whole subtree through `Key`'s destructor.
            const std::wstring last = names.back();
            names.pop_back();
            Key* parent = Find(*m_tree, root, names, false);
            if (!parent || parent->SubKeys.erase(ToUpper(last)) == 0)
                return Status(Error::FileNotFound);
            return Save(file);
        });
}

Status Registry::SetValue(
    RegistryRoot root, std::wstring_view key, std::wstring_view name, const RegistryValue& value)
{
    return Locked<Status>(
        LockKind::Exclusive, key, 0, [&](std::vector<std::wstring>& names, const fs::path& file) {
            // A value the file already holds, under the same name as written, is
            // not saved again: the file would not change, and a save costs two
            // flushes to the disk (a program that restores a setting at every
            // end would pay them each time).
            if (const Key* existing = Find(*m_tree, root, names, false)) {
                const auto stored = existing->Values.find(ToUpper(name));
                // The name must match as written too, so a change of case alone is saved.
                if (stored != existing->Values.end() && stored->second.first == name
                    && stored->second.second == value)
                    return Status();
            }
            Key* found = Find(*m_tree, root, names, true);
            // Replaces the stored spelling of the name along with the value.
            found->Values[ToUpper(name)] = { std::wstring(name), value };
            return Save(file);
        });
}

Result<RegistryValue> Registry::GetValue(RegistryRoot root, std::wstring_view key, std::wstring_view name)
{
    return Locked<Result<RegistryValue>>(LockKind::Shared, key, 0,
        [&](std::vector<std::wstring>& names, const fs::path&) -> Result<RegistryValue> {
            Key* found = Find(*m_tree, root, names, false);
            if (!found)
                return Error::FileNotFound;
            auto value = found->Values.find(ToUpper(name));
            if (value == found->Values.end())
                return Error::FileNotFound;
            // Returns a copy; the tree may be replaced by the next call's `Refresh`.
            return value->second.second;
        });
}

Status Registry::DeleteValue(RegistryRoot root, std::wstring_view key, std::wstring_view name)
{
    return Locked<Status>(
        LockKind::Exclusive, key, 0, [&](std::vector<std::wstring>& names, const fs::path& file) {
            Key* found = Find(*m_tree, root, names, false);
            // Erasing by upper-case name removes the value whatever case the caller used.
            if (!found || found->Values.erase(ToUpper(name)) == 0)
                return Status(Error::FileNotFound);
            return Save(file);
        });
}

Result<std::vector<std::wstring>> Registry::ListNames(
    RegistryRoot root, std::wstring_view key, Listing listing)
{
    using Names = Result<std::vector<std::wstring>>;
    return Locked<Names>(
        LockKind::Shared, key, 0, [&](std::vector<std::wstring>& names, const fs::path&) -> Names {
            Key* found = Find(*m_tree, root, names, false);
            if (!found)
                return Error::FileNotFound;
            std::vector<std::wstring> result;
            // Both maps are ordered by upper-case name, so results come in that order with the
            // spelling as written.
            if (listing == Listing::Values) {
                for (const auto& [upper, value] : found->Values)
                    result.push_back(value.first);
            } else {
                for (const auto& [upper, child] : found->SubKeys)
                    result.push_back(child->Name);
            }
            return result;
        });
}

Result<std::vector<std::wstring>> Registry::EnumerateValues(RegistryRoot root,
    std::wstring_view key)
{
    return ListNames(root, key, Listing::Values);
}

Result<std::vector<std::wstring>> Registry::EnumerateSubKeys(RegistryRoot root,
    std::wstring_view key)
{
    return ListNames(root, key, Listing::SubKeys);
}

} // namespace Platform
