/*
 * Loads a program's text, splits it into lines, and answers the interpreter's requests for lines,
 * statements, labels and jump targets. Load resolves the name through the alias table or the
 * system folder. It first tries the caller's memo of earlier loads, which is checked against the
 * file's and folder's stat stamps; otherwise it reads the file, either verbatim or through
 * localisation substitution. Text read verbatim and stamped is remembered in the memo, and an
 * other-case request name is kept so that IsUnchangedFor can recognise it later. BuildLineTable
 * must run whenever the text changes, because ViewLine, GetLine, NextStatement and LookUpStatement
 * all read lines through its start and end tables, numbered from 1. Labels are scanned lazily and
 * collected as they are passed; jumps keep what they learn of a target in a token memo.
 */
#include "interpreter/TVekSourceCode.h"

#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/TVekTokenMemo.h"

#include "foundation/CVekLocalisator.h"
#include "foundation/LogicalPaths.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "foundation/TPathAliases.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <atomic>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr char kLineTooLong[] = "The line exceeds 1024 characters";
// Bytes read per chunk when localising; also the size of the read buffer, so a chunk holding a
// carry of 10 bytes reads at most 1014 new ones.
constexpr uint32_t kChunkSize = 1024;
// A message reference that begins within this many bytes of a chunk's end
// may be cut by the chunk edge: it is held back for the next chunk.
constexpr uint32_t kReferenceReach = 27;
// When Substitute finds too little room, the output grows by this many bytes and the same chunk is
// substituted again.
constexpr uint32_t kOutputGrowth = 2048;

// True when the instruction is "BLB", optionally behind one leading "!", "<" or ">": for example
// "!BLB|x|" counts as a label. substr copes with lines shorter than three bytes.
bool IsLabelStatement(std::string_view line)
{
    if (!line.empty() && (line[0] == '!' || line[0] == '<' || line[0] == '>'))
        line.remove_prefix(1);
    return line.substr(0, 3) == "BLB";
}

// The path without its extension, for the localisation file beside it.
std::wstring WithoutExtension(const std::wstring& path)
{
    // A dot counts only after the last backslash: "a.b\\c" keeps its whole path, while "a\\b.vek"
    // becomes "a\\b".
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.rfind(L'\\');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// A ".sys" name without folder: read from the system folder.
bool IsSystemName(std::wstring_view name)
{
    // The name may have no folder and its extension is compared in lower case: "X.SYS" counts,
    // "dir\\x.sys" does not.
    const size_t dot = name.rfind(L'.');
    return name.find(L'\\') == std::wstring_view::npos && dot != std::wstring_view::npos
        && Platform::ToLower(name.substr(dot + 1)) == L"sys";
}

// Whether the path of alias, and of the aliases it begins with in turn,
// names no special folder: what it resolves to then depends on the table
// alone. False for an unknown alias or a chain longer than a few.
bool ReadsOnlyTheTable(std::wstring alias, const TPathAliases& aliases)
{
    // Following at most 8 aliases means a chain that refers back to itself ends as false instead
    // of looping.
    constexpr int kLongestChain = 8;
    for (int step = 0; step < kLongestChain; ++step) {
        std::wstring path;
        if (!aliases.GetAlias(alias, path) || path.find(L'%') != std::wstring::npos)
            return false;
        // A path not starting with "<" has no further alias to follow: it reads only the table
        // when it has no angle bracket anywhere.
        if (path.empty() || path.front() != L'<')
            return path.find_first_of(L"<>") == std::wstring::npos;
        const size_t close = path.find(L'>');
        if (close == std::wstring::npos)
            return false;
        // A path like "<BASE>\\x" continues the walk with the alias BASE.
        alias = path.substr(1, close - 1);
    }
    return false;
}

} // namespace

TVekSourceCode::TVekSourceCode(std::wstring_view name, const TPathAliases& aliases)
    : TVekSourceCode(name, aliases, {})
{
}

// Load throws on any failure; the catch leaves m_loaded false, so construction itself never
// throws.
TVekSourceCode::TVekSourceCode(std::wstring_view name, const TPathAliases& aliases, LoadMemo* memo)
{
    try {
        Load(name, aliases, memo);
    } catch (...) {
        // Any failure (missing file, read error, memory) only makes the
        // program unusable; the cache discards it.
        m_loaded = false;
    }
}

TVekSourceCode::~TVekSourceCode() = default;

std::unique_ptr<TVekSourceCode> TVekSourceCode::LoadFromText(std::string_view text)
{
    std::unique_ptr<TVekSourceCode> program(new TVekSourceCode());
    // The text is cut at its first zero byte and given a terminator, since BuildLineTable measures
    // it with strlen.
    const size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    program->m_text.assign(text.begin(), text.end());
    program->m_text.push_back(0);
    program->BuildLineTable();
    return program;
}

void TVekSourceCode::Load(std::wstring_view name, const TPathAliases& aliases, LoadMemo* memo)
{
    const size_t dot = name.rfind(L'.');
    const std::wstring extension =
        dot == std::wstring_view::npos ? std::wstring() : Platform::ToLower(name.substr(dot + 1));
    // m_name is the lower-case name, with its extension dropped unless it is a system name:
    // "Menu.VEK" gives "menu", while "X.SYS" keeps "x.sys", which SetCode relies on.
    m_name = Platform::ToLower(name);

    const bool system = IsSystemName(name);
    const std::wstring expanded = ExpandName(name, system, aliases);
    if (!system && dot != std::wstring_view::npos)
        m_name.erase(dot);
    // A memo hit supplies path, text and line tables without reading the file.
    if (memo == nullptr || !TakeFromMemo(*memo, name, expanded)) {
        m_path = expanded;
        // A name with no extension whose file does not exist gets ".vek" appended, so "menu" is
        // looked for as "menu.vek".
        if (!system && extension.empty() && !TFile::Exists(m_path))
            m_path += L".vek";
        // Stamped before it is read: a change while it is read makes the
        // next load read it again.
        LoadMemo::Entry stamped;
        const bool stampedFile = memo != nullptr && StampPath(stamped);
        const bool ownText = ReadText(m_path);
        BuildLineTable();
        // Only text read verbatim (ReadText returns true) and stamped before the read is
        // remembered; localised text is read afresh at every load.
        if (ownText && stampedFile) {
            Remember(*memo, name, expanded, stamped);
            KeepRequest(name, expanded, stamped);
        }
    }
    // The code and trace name are derived from m_name only after the extension has been dropped.
    SetCode();
    m_traceName = Platform::WideToAnsi(m_name);
}

namespace {

std::atomic<uint64_t> g_fileReads{0};

} // namespace

uint64_t TVekSourceCode::GetFileReadCount()
{
    return g_fileReads.load(std::memory_order_relaxed);
}

// Returns true when m_text is the file's bytes as they are, false when it went through the
// localisation file beside the program.
bool TVekSourceCode::ReadText(const std::wstring& path)
{
    g_fileReads.fetch_add(1, std::memory_order_relaxed);
    TFile file(path, 0);
    const uint32_t length = file.GetLength();
    // An oversized file throws, which the constructor turns into an unloaded program.
    if (length > kMaxFileSize)
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);

    CVekLocalisator localisation(WithoutExtension(path), true);
    if (!localisation.HasFile()) {
        m_text.assign(static_cast<size_t>(length) + 1, 0);
        uint32_t done = 0;
        // Reads until the length is reached or a read returns nothing; the text is then sized to
        // the bytes actually read plus a terminator.
        while (done < length) {
            const uint32_t got = file.Read(m_text.data() + done, length - done);
            if (got == 0)
                break;
            done += got;
        }
        m_text.resize(static_cast<size_t>(done) + 1);
        m_text[done] = 0;
        return true;
    }

    // Localised: substitute chunk by chunk, holding back a reference that
    // the chunk edge may have cut.
    std::vector<char> output(static_cast<size_t>(length) * 110 / 100 + 1, 0);
    size_t produced = 0;
    std::vector<char> chunk;
    chunk.reserve(kChunkSize);
    std::vector<char> carry;
    char readBuffer[kChunkSize];
    for (;;) {
        chunk.assign(carry.begin(), carry.end());
        carry.clear();
        // The carry is at most kReferenceReach bytes, so the room left for new bytes is never
        // below 997.
        const uint32_t room = kChunkSize > chunk.size() ? kChunkSize - static_cast<uint32_t>(chunk.size()) : 0;
        const uint32_t got = room != 0 ? file.Read(readBuffer, room) : 0;
        // Stops only when nothing was read and nothing is carried from the chunk before.
        if (got == 0 && chunk.empty())
            break;
        chunk.insert(chunk.end(), readBuffer, readBuffer + got);
        // Held back only while bytes are still arriving: at the end of the file the carried bytes
        // are substituted as they are. For example, a full chunk with "@" at byte 1010 carries its
        // last 14 bytes forward.
        if (got != 0) {
            const size_t from = chunk.size() > kReferenceReach ? chunk.size() - kReferenceReach : 0;
            for (size_t i = from; i < chunk.size(); ++i) {
                if (chunk[i] == '@') {
                    carry.assign(chunk.begin() + static_cast<std::ptrdiff_t>(i), chunk.end());
                    chunk.resize(i);
                    break;
                }
            }
        }
        for (;;) {
            // One byte always stays free for the terminating zero.
            const size_t space = output.size() - produced - 1;
            const int32_t written = localisation.Substitute(chunk.data(), static_cast<uint32_t>(chunk.size()),
                output.data() + produced, static_cast<int32_t>(space), nullptr, nullptr);
            // A negative result means the output was too small; the buffer grows and the whole
            // chunk is substituted again, up to twice kMaxFileSize.
            if (written >= 0) {
                produced += static_cast<size_t>(written);
                break;
            }
            if (output.size() + kOutputGrowth > kMaxFileSize * 2ull)
                throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
            output.resize(output.size() + kOutputGrowth, 0);
        }
        // After the final chunk has been substituted (nothing read, nothing held back), the loop
        // ends.
        if (got == 0 && carry.empty())
            break;
    }
    output.resize(produced + 1);
    output[produced] = 0;
    m_text = std::move(output);
    // False: this text is not the file's bytes, so Load does not remember it.
    return false;
}

// Two stamps match only when device, inode, size, modification time and change time, all in
// nanoseconds, are equal; a replaced or rewritten file therefore reads as changed.
bool TVekSourceCode::LoadMemo::StampOf(const std::string& hostPath, Stamp& stamp)
{
    struct stat status {};
    if (::stat(hostPath.c_str(), &status) != 0)
        return false;
    stamp.Device = static_cast<uint64_t>(status.st_dev);
    stamp.Inode = static_cast<uint64_t>(status.st_ino);
    stamp.Size = static_cast<uint64_t>(status.st_size);
    stamp.ModifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.ChangedNs = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return true;
}

// Needs a host path and a regular file; the folder is stamped as well, so that changes to its
// entries also count as a change.
bool TVekSourceCode::StampPath(LoadMemo::Entry& entry) const
{
    const Platform::Result<std::filesystem::path> host = Platform::ToHostPath(m_path);
    if (!host)
        return false;
    entry.HostFile = host.Value().string();
    entry.HostFolder = host.Value().parent_path().string();
    struct stat status {};
    return ::stat(entry.HostFile.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && LoadMemo::StampOf(entry.HostFile, entry.File) && LoadMemo::StampOf(entry.HostFolder, entry.Folder);
}

bool TVekSourceCode::TakeFromMemo(LoadMemo& memo, std::wstring_view name, const std::wstring& expanded)
{
    // Only the first entry for the requested name is looked at; a stale one is erased and false
    // returned, so the file is read again and remembered anew.
    for (auto it = memo.m_entries.begin(); it != memo.m_entries.end(); ++it) {
        if (it->Request != name)
            continue;
        LoadMemo::Stamp file;
        LoadMemo::Stamp folder;
        if (it->Expanded != expanded || !LoadMemo::StampOf(it->HostFile, file) || file != it->File
            || !LoadMemo::StampOf(it->HostFolder, folder) || folder != it->Folder) {
            memo.m_entries.erase(it); // changed: read again
            return false;
        }
        m_path = it->Path;
        m_text = it->Text;
        m_lineStarts = it->LineStarts;
        m_lineEnds = it->LineEnds;
        KeepRequest(name, expanded, *it);
        return true;
    }
    return false;
}

// A system name is placed in the system folder, and a backslash is added when the folder lacks
// one.
std::wstring TVekSourceCode::ExpandName(std::wstring_view name, bool system, const TPathAliases& aliases)
{
    if (!system)
        return aliases.GetFullPath(name, false);
    std::wstring expanded = GetSystemFolder();
    if (expanded.empty() || expanded.back() != L'\\')
        expanded += L'\\';
    expanded += name;
    return expanded;
}

void TVekSourceCode::KeepRequest(std::wstring_view name, const std::wstring& expanded, const LoadMemo::Entry& entry)
{
    // Kept only for a name other than m_name, such as "MENU" for "menu"; the empty Checked, zero
    // Aliases and false Plain make the first IsUnchangedFor run every check.
    if (name == m_name)
        return; // found by its own name
    // Not yet checked against the change count: the first request looks.
    m_request = {std::wstring(name), expanded, entry.HostFile, entry.HostFolder, entry.File, entry.Folder, {}, 0, false};
}

bool TVekSourceCode::IsUnchangedFor(std::wstring_view name, const TPathAliases& aliases)
{
    // The change counts are taken before the stamps; when the platform knows them and they equal
    // those of the last successful check, no file is stat'ed.
    if (m_request.Name.empty() || m_request.Name != name || !LeadsToTheSamePath(name, aliases))
        return false;
    // Counted before the stamps are taken: a change made meanwhile moves
    // the count again.
    const Platform::FileChangeCounts counts = Platform::GetFileChangeCounts();
    if (counts.TerminalKnown && counts == m_request.Checked)
        return true;
    LoadMemo::Stamp file;
    LoadMemo::Stamp folder;
    if (!LoadMemo::StampOf(m_request.HostFile, file) || file != m_request.File
        || !LoadMemo::StampOf(m_request.HostFolder, folder) || folder != m_request.Folder)
        return false;
    m_request.Checked = counts;
    return true;
}

bool TVekSourceCode::LeadsToTheSamePath(std::wstring_view name, const TPathAliases& aliases)
{
    const uint64_t generation = aliases.GetGeneration(); // before the resolution: a change meanwhile moves it
    // A plain name with an unchanged alias generation resolves as before, so expanding it again is
    // skipped.
    if (m_request.Plain && generation == m_request.Aliases)
        return true;
    if (ExpandName(name, IsSystemName(name), aliases) != m_request.Expanded)
        return false;
    // A name without alias reference, separator or relative start, resolved
    // against a default folder whose aliases lead to no special folder,
    // reads only the table (a system name reads the system folder).
    m_request.Plain = !IsSystemName(name) && name.find_first_of(L"<>:;%") == std::wstring_view::npos
        && !name.starts_with(L'.') && ReadsOnlyTheTable(L"DEFAULT", aliases);
    m_request.Aliases = generation;
    return true;
}

void TVekSourceCode::Remember(
    LoadMemo& memo, std::wstring_view name, const std::wstring& expanded, const LoadMemo::Entry& stamped)
{
    // At kNames entries the oldest (front) entry is dropped; new entries go at the back, with
    // their own copies of text and tables.
    if (memo.m_entries.size() >= LoadMemo::kNames)
        memo.m_entries.erase(memo.m_entries.begin());
    LoadMemo::Entry entry = stamped;
    entry.Request.assign(name);
    entry.Expanded = expanded;
    entry.Path = m_path;
    entry.Text = m_text;
    entry.LineStarts = m_lineStarts;
    entry.LineEnds = m_lineEnds;
    memo.m_entries.push_back(std::move(entry));
}

// Offsets are 32-bit and counted up to the first zero byte. For example, "a\r\nb" gives lines
// [0,1) and [3,4). An empty line gives an empty view, which GetLine reports as 0 bytes, the same
// as a line past the end.
void TVekSourceCode::BuildLineTable()
{
    m_lineStarts.clear();
    m_lineEnds.clear();
    m_lineStarts.reserve(128);
    m_lineEnds.reserve(128);
    const char* text = m_text.data();
    const size_t length = std::strlen(text);
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n')
            continue;
        // LF alone or CR LF: the CR belongs to the line end, not to the line.
        const size_t end = i > start && text[i - 1] == '\r' ? i - 1 : i;
        m_lineStarts.push_back(static_cast<uint32_t>(start));
        m_lineEnds.push_back(static_cast<uint32_t>(end));
        start = i + 1;
    }
    if (start < length) {
        // The last line needs no line end.
        m_lineStarts.push_back(static_cast<uint32_t>(start));
        m_lineEnds.push_back(static_cast<uint32_t>(length));
    }
}

void TVekSourceCode::SetCode()
{
    // The two-byte code is "SY" for ".sys" names, "ST" for setup, "SL" for styles, or a
    // two-character name of digits and spaces taken as it is; any other name leaves m_code
    // untouched.
    const bool sys = m_name.size() >= 4 && m_name.ends_with(L".sys");
    const char* fixed = nullptr;
    if (sys)
        fixed = "SY";
    else if (m_name == L"setup")
        fixed = "ST";
    else if (m_name == L"styles")
        fixed = "SL";
    if (fixed != nullptr) {
        m_code[0] = fixed[0];
        m_code[1] = fixed[1];
        return;
    }
    auto numeric = [](wchar_t c) { return c == L' ' || (c >= L'0' && c <= L'9'); };
    if (m_name.size() == 2 && numeric(m_name[0]) && numeric(m_name[1])) {
        m_code[0] = static_cast<char>(m_name[0]);
        m_code[1] = static_cast<char>(m_name[1]);
    }
}

std::string_view TVekSourceCode::ViewLine(uint32_t n) const
{
    // Lines are numbered from 1; 0 or a number past the last line gives an empty view.
    if (n == 0 || n > m_lineEnds.size())
        return {};
    const uint32_t start = m_lineStarts[n - 1];
    const uint32_t end = m_lineEnds[n - 1];
    return {m_text.data() + start, end - start};
}

uint32_t TVekSourceCode::GetLine(char* buffer, uint32_t size, uint32_t n) const
{
    const std::string_view line = ViewLine(n);
    if (line.empty()) {
        if (size != 0)
            buffer[0] = 0;
        return 0;
    }
    // Too long a line, or a buffer without room for the terminator, throws a syntax error instead
    // of being truncated.
    if (line.size() > kMaxLineLength || line.size() + 1 > size)
        throw TXCeptInterpreterSyntaxError(kLineTooLong);
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
    return static_cast<uint32_t>(line.size());
}

bool TVekSourceCode::NextStatement(TVekStaticInstruction& statement) const
{
    // Reads line m_nextLine without moving it; the statement records its program serial and line
    // number.
    const uint32_t length = GetLine(statement.GetBuffer(), TVekStaticInstruction::kCapacity, m_nextLine);
    if (length == 0)
        return false;
    statement.SetLength(length);
    statement.SetOrigin(m_serial, m_nextLine);
    return true;
}

bool TVekSourceCode::LookUpStatement(TVekStaticInstruction& statement, TVekLineTemplates& templates)
{
    const uint32_t number = m_nextLine;
    // The per-line template pointers stay valid only for one set and drop count; a change to
    // either clears them.
    if (m_compiledIn != &templates || m_compiledDrops != templates.GetDropCount()) {
        // Another set, or templates were forgotten: what was kept may be gone.
        m_compiledLines.clear();
        m_compiledIn = &templates;
        m_compiledDrops = templates.GetDropCount();
    }
    const std::string_view line = ViewLine(number);
    // A line that cannot be read is reported by the copy below, as always.
    if (line.empty() || line.size() > kMaxLineLength || line.size() >= TVekStaticInstruction::kCapacity)
        return NextStatement(statement);
    const TVekLineTemplates::Template* compiled = templates.FindLine(m_serial, number, line);
    if (compiled == nullptr) {
        if (!NextStatement(statement))
            return false;
    } else if (templates.GetDropCount() == m_compiledDrops) {
        if (m_compiledLines.size() <= number)
            m_compiledLines.resize(static_cast<size_t>(GetLineCount()) + 1);
        m_compiledLines[number] = compiled;
    }
    statement.SetOrigin(m_serial, number);
    statement.SetLength(static_cast<uint32_t>(line.size()));
    statement.SetLookedUp(&templates, compiled);
    return true;
}

uint64_t TVekSourceCode::NextSerial()
{
    // Shared by every program and starting at 1, so no program has serial 0.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

uint32_t TVekSourceCode::FindLabel(std::string_view name)
{
    // Labels already collected are searched from the most recently found back; otherwise the scan
    // continues, and an unknown label throws TException.
    for (auto it = m_labels.rbegin(); it != m_labels.rend(); ++it) {
        if (it->Name == name)
            return it->Line;
    }
    const int64_t line = ScanForLabel(name);
    if (line < 0)
        throw TException();
    return static_cast<uint32_t>(line);
}

int64_t TVekSourceCode::ScanForLabel(std::string_view name)
{
    // Once the scan has reached the end, every label is already in m_labels, so the search stops
    // immediately.
    if (m_labelsComplete)
        return -1;
    for (;; ++m_labelScanLine) {
        if (m_labelScanLine > m_lineEnds.size()) {
            m_labelsComplete = true;
            return -1;
        }
        const std::string_view line = ViewLine(m_labelScanLine);
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos || !IsLabelStatement(line))
            continue;
        // The label is the text between the first and second "|": "BLB|loop|" gives "loop". The
        // scan resumes after the match on the next call.
        std::string_view label = line.substr(bar + 1);
        label = label.substr(0, label.find('|'));
        const uint32_t labelLine = m_labelScanLine;
        m_labels.push_back(Label{std::string(label), labelLine + 1});
        m_labelsFound = m_labels.size();
        if (label == name) {
            ++m_labelScanLine;
            return labelLine;
        }
    }
}

void SetJumpLine(TVekSourceCode& program, const char* text, uint32_t length)
{
    SetJumpLineReading(program, text, length, nullptr);
}

namespace {

// SetJumpLine with what is read of the target kept in kept.
void JumpTo(TVekSourceCode& program, std::string_view target, TVekTokenMemo& kept)
{
    const int64_t next = program.GetNextLine();
    // The target is classified on first use only; later jumps through the same memo reuse the
    // number or sign it recorded.
    if (kept.NumberTargetState == TVekTokenMemo::kUnknown) {
        kept.NumberTargetState = IsInteger(target) ? TVekTokenMemo::kKnown : TVekTokenMemo::kRefused;
        if (kept.NumberTargetState == TVekTokenMemo::kKnown) {
            kept.TargetValue = ParseInteger(target);
            kept.TargetZero = kept.TargetValue == 0;
        }
        kept.TargetRelative = !target.empty() && (target[0] == '+' || target[0] == '-');
    }
    int64_t value;
    if (kept.NumberTargetState == TVekTokenMemo::kKnown) {
        value = kept.TargetZero ? next : kept.TargetValue;
    } else if (kept.LabelProgram == program.GetSerial() && kept.LabelsFound == program.GetLabelsFound()) {
        value = kept.LabelLine; // the program answers a name alike while it finds no new label
    } else {
        value = program.FindLabel(target); // TException for an unknown label
        kept.LabelProgram = program.GetSerial();
        kept.LabelsFound = program.GetLabelsFound();
        kept.LabelLine = static_cast<uint32_t>(value);
    }
    if (kept.TargetRelative) {
        // "+0" and "-0" stay where they are: the next line as it stands.
        if (!kept.TargetZero)
            program.SetNextLine(static_cast<uint32_t>(next + value - 1));
        return;
    }
    program.SetNextLine(static_cast<uint32_t>(value));
}

} // namespace

void SetJumpLineReading(TVekSourceCode& program, const char* text, uint32_t length, TVekTokenMemo* memo)
{
    const std::string_view target(text, length);
    if (memo != nullptr) {
        JumpTo(program, target, *memo);
        return;
    }
    // Without a caller's memo a temporary one is used, so nothing carries over to the next jump.
    TVekTokenMemo reading; // a target of no line's template: read afresh
    JumpTo(program, target, reading);
}
