// One loaded program: its whole text, where each line starts, the line that
// runs next, and the labels found so far.
//
// Line format: a line ends with LF or CR LF alike (the terminal's own files
// end their lines with CR LF, files saved on a Linux PC with LF); line n
// (from 1) is the text between the end of line n - 1 and its own line end,
// at most 1023 bytes. The last line needs no line end. A CR without LF ends
// nothing and stays part of the line. The text ends at its first zero byte.
//
// An empty line reads like the end of the program (NextStatement gives none),
// but labels after it are still found.
//
// Labels: a line that begins with "BLB" (after at most one of "!<>", no
// blanks) and holds a "|" defines the label named by the text after the
// first "|" up to the next "|" or the line end. Labels are found lazily, by a
// scan that never goes back, and remembered until the program is unloaded.
//
// Program codes (for error reports): "SY" for an extension "sys", "ST" for
// "setup", "SL" for "styles", the name itself for a two-character number,
// "??" otherwise.
//
// Created and destroyed by the source cache; used by the interpreter thread.
#pragma once

#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/TVekStatementArgs.h"
#include "interpreter/TVekTokenMemo.h"

#include "foundation/TPathAliases.h"
#include "platform/File.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TVekSourceCode {
public:
    // The longest line, without CR LF.
    static constexpr uint32_t kMaxLineLength = 1023;
    // Program files beyond this size are not loaded (they would not be
    // scripts; a bound keeps a wrong file from exhausting memory).
    static constexpr uint32_t kMaxFileSize = 64u * 1024 * 1024;

    // Loads the program of name: a ".sys" name without folder from the
    // system folder, any other through the alias table (".vek" added to a
    // name without extension whose path is no file). Never fails to the
    // caller: IsLoaded tells.
    TVekSourceCode(std::wstring_view name, const TPathAliases& aliases);
    // What loads found out about the names they were given: the file's
    // path, its text and what tells it unchanged (the file's and its
    // folder's identity, size and times: a name added to, taken from or
    // renamed in the folder changes the folder's), so that a name loaded
    // again takes the text without looking the path up or reading the file
    // while neither changed. A program requested by a name in another
    // letter case is a program of its own, but its file is read once. Kept
    // by the source cache; the last few names.
    class LoadMemo {
    public:
        static constexpr size_t kNames = 8;

    private:
        friend class TVekSourceCode;
        struct Stamp {
            uint64_t Device = 0;
            uint64_t Inode = 0;
            uint64_t Size = 0;
            int64_t ModifiedNs = 0;
            int64_t ChangedNs = 0; // the status change, which no one sets by hand
            bool operator==(const Stamp&) const = default;
        };
        struct Entry {
            std::wstring Request; // the name as given
            std::wstring Expanded; // where the name led before ".vek" was tried
            std::wstring Path;
            std::string HostFile;
            std::string HostFolder;
            Stamp File;
            Stamp Folder;
            std::vector<char> Text;
            std::vector<uint32_t> LineStarts;
            std::vector<uint32_t> LineEnds;
        };
        [[nodiscard]] static bool StampOf(const std::string& hostPath, Stamp& stamp);
        std::vector<Entry> m_entries; // most recent last
    };
    // The same, through memo (none: always read).
    TVekSourceCode(std::wstring_view name, const TPathAliases& aliases, LoadMemo* memo);
    // A program built from a zero-terminated text: empty name, code "??",
    // empty trace name, no localisation.
    [[nodiscard]] static std::unique_ptr<TVekSourceCode> LoadFromText(std::string_view text);
    // How many times a program file has been read in this process.
    [[nodiscard]] static uint64_t GetFileReadCount();

    TVekSourceCode(const TVekSourceCode&) = delete;
    TVekSourceCode& operator=(const TVekSourceCode&) = delete;
    ~TVekSourceCode();

    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    // A program requested by a name other than its own (another letter
    // case, an extension) keeps that name and what told its file and folder
    // unchanged when it was read (a memo's stamps): the source cache finds it
    // again by that name while they are unchanged. Empty for a program
    // requested by its own name, or whose text is not the file's own.
    [[nodiscard]] const std::wstring& GetRequest() const { return m_request.Name; }
    // True when name, requested now, still leads to the file this program
    // was read from and neither that file nor its folder changed since. The
    // stamps are looked at again only when the terminal's file change count
    // (Platform::GetFileChangeCounts) moved since they were last found
    // unchanged: every change made through the system moves it; a file
    // written behind the system's back is seen once it moves for any change.
    [[nodiscard]] bool IsUnchangedFor(std::wstring_view name, const TPathAliases& aliases);
    // For the name this program was found by before (the source cache's
    // memo of a name): true when IsUnchangedFor(name) would be true without
    // looking at the file, as the request is kept, its name reads only the
    // alias table, and the table and the file change count are those of the
    // last check; false: ask IsUnchangedFor.
    [[nodiscard]] bool IsKnownUnchangedFor(std::wstring_view name, const TPathAliases& aliases) const
    {
        if (!m_request.Name.empty() && m_request.Plain && m_request.Aliases == aliases.GetGeneration()) {
            const Platform::FileChangeCounts counts = Platform::GetFileChangeCounts();
            if (counts.TerminalKnown && counts == m_request.Checked) {
                assert(m_request.Name == name); // a program's request never changes, only goes
                (void)name;
                return true;
            }
        }
        return false;
    }
    // The program is no longer found by its request (its file changed).
    void ForgetRequest() { m_request.Name.clear(); }
    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] const std::string& GetTraceName() const { return m_traceName; }
    // Two characters ("SY", "ST", "SL", "01", "??").
    [[nodiscard]] const char* GetCode() const { return m_code; }
    // The host path that was read ("" for a program built from text).
    [[nodiscard]] const std::wstring& GetPath() const { return m_path; }

    // A number no other program object of the process has had (never 0):
    // the text of line n of this object never changes, so (serial, n) names
    // that text.
    [[nodiscard]] uint64_t GetSerial() const { return m_serial; }
    // How many labels have been found so far (they are only ever added, so
    // FindLabel answers a name the same while this stays the same).
    [[nodiscard]] size_t GetLabelsFound() const { return m_labelsFound; }

    [[nodiscard]] uint32_t GetNextLine() const { return m_nextLine; }
    void SetNextLine(uint32_t line) { m_nextLine = line; }
    // Number of lines (line n exists for 1 <= n <= count).
    [[nodiscard]] uint32_t GetLineCount() const { return static_cast<uint32_t>(m_lineEnds.size()); }

    // Copies line n and a zero into buffer (size bytes): its length, 0 when
    // the line does not exist or is empty. TXCeptInterpreterSyntaxError "The
    // line exceeds 1024 characters" for a line of 1024 bytes or more (or one
    // that does not fit the buffer).
    uint32_t GetLine(char* buffer, uint32_t size, uint32_t n) const;
    // Line n without copying; empty when it does not exist.
    [[nodiscard]] std::string_view ViewLine(uint32_t n) const;

    // Reads the next line into statement: true, or false at the end of the
    // program (no such line, or an empty one). The next line is not advanced.
    bool NextStatement(TVekStaticInstruction& statement) const;
    // The same, the line looked up in templates first (see
    // TVekInstruction::GetLookedUpIn): a line found compiled is not copied.
    // The templates found are kept by line number, so that the next fetch of
    // such a line looks up nothing while templates forgets no template (a set
    // passed here outlives this program).
    bool NextStatement(TVekStaticInstruction& statement, TVekLineTemplates& templates)
    {
        return NextKeptStatement(statement, templates) || LookUpStatement(statement, templates);
    }
    // The same for a line kept by line number alone: false, with nothing
    // changed, for any other (NextStatement then looks it up).
    bool NextKeptStatement(TVekStaticInstruction& statement, const TVekLineTemplates& templates) const
    {
        const TVekLineTemplates::Template* compiled = KeptTemplate(templates);
        if (compiled == nullptr)
            return false;
        statement.SetOrigin(m_serial, m_nextLine);
        statement.SetLength(static_cast<uint32_t>(compiled->Text.size()));
        statement.SetLookedUp(&templates, compiled);
        return true;
    }
    // The templates of the lines kept by number in templates, by line number
    // (none where a line is not kept); empty when none is kept for them. A
    // look-up of a line or a drop of templates may change them.
    [[nodiscard]] std::span<const TVekLineTemplates::Template* const> KeptTemplates(
        const TVekLineTemplates& templates) const
    {
        if (m_compiledIn != &templates || m_compiledDrops != templates.GetDropCount())
            return {};
        return m_compiledLines;
    }
    // The template of the next line when it is kept by its number in
    // templates (what NextKeptStatement would fetch); none otherwise.
    [[nodiscard]] const TVekLineTemplates::Template* KeptTemplate(const TVekLineTemplates& templates) const
    {
        const uint32_t number = m_nextLine;
        if (m_compiledIn != &templates || m_compiledDrops != templates.GetDropCount() || number >= m_compiledLines.size())
            return nullptr;
        return m_compiledLines[number];
    }

    // The line at which execution continues for label name; TException when
    // the program has none of that name.
    [[nodiscard]] uint32_t FindLabel(std::string_view name);

private:
    struct Label {
        std::string Name; // bytes as written; compared exactly
        uint32_t Line; // the line after the label statement
    };

    TVekSourceCode() = default;
    // NextStatement for a line not kept in m_compiledLines.
    bool LookUpStatement(TVekStaticInstruction& statement, TVekLineTemplates& templates);
    void Load(std::wstring_view name, const TPathAliases& aliases, LoadMemo* memo);
    // Reads m_path; true when the text is the file's own (no localisation
    // file), which a memo may keep.
    bool ReadText(const std::wstring& path);
    // Takes a memo's text for name when its file and folder are unchanged.
    [[nodiscard]] bool TakeFromMemo(LoadMemo& memo, std::wstring_view name, const std::wstring& expanded);
    // Keeps what this load found in memo (its file stamped before reading).
    void Remember(LoadMemo& memo, std::wstring_view name, const std::wstring& expanded,
        const LoadMemo::Entry& stamped);
    [[nodiscard]] bool StampPath(LoadMemo::Entry& entry) const;
    // Where name leads before ".vek" is tried (system: from the system folder).
    [[nodiscard]] static std::wstring ExpandName(std::wstring_view name, bool system, const TPathAliases& aliases);
    // Whether name, requested now, leads to the path it led to when this
    // program was requested by it.
    [[nodiscard]] bool LeadsToTheSamePath(std::wstring_view name, const TPathAliases& aliases);
    // Keeps name as this program's request with the stamps of entry.
    void KeepRequest(std::wstring_view name, const std::wstring& expanded, const LoadMemo::Entry& entry);
    void BuildLineTable();
    void SetCode();
    [[nodiscard]] int64_t ScanForLabel(std::string_view name);

    static uint64_t NextSerial();

    const uint64_t m_serial = NextSerial();
    bool m_loaded = true;
    std::wstring m_name; // lower case, without extension except for ".sys"
    struct Request {
        std::wstring Name; // as requested; empty: none kept
        std::wstring Expanded;
        std::string HostFile;
        std::string HostFolder;
        LoadMemo::Stamp File;
        LoadMemo::Stamp Folder;
        Platform::FileChangeCounts Checked; // when the stamps were last found unchanged
        // The alias table's generation when Name last led to Expanded, for
        // a name whose resolution reads nothing but the table (Plain).
        uint64_t Aliases = 0;
        bool Plain = false;
    } m_request;
    std::wstring m_path;
    std::string m_traceName;
    char m_code[3] = {'?', '?', 0};
    std::vector<uint32_t> m_lineStarts; // offset of line n's first byte at n - 1
    std::vector<uint32_t> m_lineEnds;   // offset just past line n's last byte (before its line end) at n - 1
    uint32_t m_nextLine = 1;
    std::vector<Label> m_labels; // most recently found last
    size_t m_labelsFound = 0; // m_labels.size(), read with every jump to a label
    uint32_t m_labelScanLine = 1;
    bool m_labelsComplete = false;
    std::vector<char> m_text; // terminated by a zero byte
    // The compiled lines found so far in m_compiledIn (by line number, none
    // for a line not found compiled), valid while that set's drop count is
    // m_compiledDrops.
    std::vector<const TVekLineTemplates::Template*> m_compiledLines;
    const TVekLineTemplates* m_compiledIn = nullptr;
    uint64_t m_compiledDrops = 0;
};

// Moves program's next line to the target written in text: a number (0: the
// next line as it stands), or a label name. A leading "+" or "-" makes it
// relative: next := next + target - 1, so "+1" goes on with the following
// line; "+0" and "-0" leave the next line unchanged. TException for an
// unknown label.
void SetJumpLine(TVekSourceCode& program, const char* text, uint32_t length);
// The same, what the text's reading gives kept in memo (none: read it).
void SetJumpLineReading(TVekSourceCode& program, const char* text, uint32_t length, TVekTokenMemo* memo);
// SetJumpLineReading, a target already read straight from memo: a number,
// or a label of this program while it has found no new label.
inline void SetJumpLine(TVekSourceCode& program, const char* text, uint32_t length, TVekTokenMemo* memo)
{
    if (memo != nullptr) {
        const TVekTokenMemo& kept = *memo;
        int64_t value;
        if (kept.NumberTargetState == TVekTokenMemo::kKnown)
            value = kept.TargetValue;
        else if (kept.NumberTargetState == TVekTokenMemo::kRefused && kept.LabelProgram == program.GetSerial()
            && kept.LabelsFound == program.GetLabelsFound())
            value = kept.LabelLine;
        else
            return SetJumpLineReading(program, text, length, memo);
        // "+0", "-0" and "0" stay where they are: the next line as it stands.
        if (!kept.TargetZero)
            program.SetNextLine(
                static_cast<uint32_t>(kept.TargetRelative ? program.GetNextLine() + value - 1 : value));
        return;
    }
    SetJumpLineReading(program, text, length, nullptr);
}
// For a bound line at line of program: the line SetJumpLine would go on with
// from memo alone (the line after for "+0", "-0" and "0"), or kBoundRefused
// when memo does not hold the target ready (or the target is that value).
inline uint32_t BoundJumpLine(const TVekSourceCode& program, const TVekTokenMemo& memo, uint32_t line)
{
    int64_t value;
    if (memo.NumberTargetState == TVekTokenMemo::kKnown)
        value = memo.TargetValue;
    else if (memo.NumberTargetState == TVekTokenMemo::kRefused && memo.LabelProgram == program.GetSerial()
        && memo.LabelsFound == program.GetLabelsFound())
        value = memo.LabelLine;
    else
        return kBoundRefused;
    if (memo.TargetZero)
        return line + 1;
    return static_cast<uint32_t>(memo.TargetRelative ? line + value : value);
}
