// The base of the file instructions (mnemonics beginning with "F"): data files
// named by logical names, whole-file management, directories and zip
// archives. It holds what every file instruction shares:
//
// - Result variables: 99 the return code ("0" success, "1" failure), 95 the
//   text of the last failure, 96 the 1-based record number ("%06d") after a
//   record instruction or a count; 97 and 98 further results of some
//   instructions.
// - Argument errors are the interpreter's exceptions (bad parameter with the
//   argument's number, bad parameter count) and reach its error report; file
//   errors (TXCeptFile) are caught by the instruction, which sets 99 to "1"
//   and 95 to the file-error text, and the script goes on.
// - Logical files: an argument names an entry of the runtime's logical-file
//   table, made on first use.
// - After each instruction the data file is released by the entry's open
//   mode (see ReleaseDataFile): the entry keeps it open for the next
//   instruction or it is closed.
//
// Instruction objects are made by CreateFileFunction (FRD, FWR, FSK and FUP
// also by their makers, DescribeFileInstruction) on the interpreter thread,
// run once by the execute loop and destroyed by it; they own nothing but
// their fields and the views of their tokens. The record instructions also
// run without an object, from a compiled line's arguments: their statement
// classes (TVekFileStatement) are what both ways run. The logical-file table belongs to the interpreter and
// outlives them.
#pragma once

#include "interpreter/TVekFunction.h"
#include "interpreter/TVekStatementArgs.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "foundation/TVekFileKey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFileDescription;
class TLogicalFiles;
class TVekTokenList;
class TVekVariableTable;

// A file statement's arguments as views (TVekStatementArgs) and the
// family's conventions on them. The instruction objects see their tokens so
// (TVekFctFile), and the direct runners of the record instructions a compiled
// line's filled arguments (DescribeFileInstruction): both ways run the same
// code on the same bytes, errors and results alike.
class TVekFileStatement {
public:
    // Failure texts shared by several instructions (variable 95).
    static constexpr const char* kOpenFailedText = "Error while opening the file";
    static constexpr const char* kOpeningFailedText = "Error during the opening of the file";
    static constexpr const char* kNotFoundText = "The file does not exist";
    static constexpr const char* kInternalErrorText = "Internal Error";

    TVekFileStatement(const TVekStatementArgs& args, TVekVariableTable& variables, TLogicalFiles& logicalFiles)
        : m_args(args)
        , m_variableTable(&variables)
        , m_logicalFiles(logicalFiles)
    {
    }
    TVekFileStatement(const TVekFileStatement&) = delete;
    TVekFileStatement& operator=(const TVekFileStatement&) = delete;

    // The text of a TXCeptFile code: 0 "File Not Found", 1 "Access Denied",
    // 2 "The disk is full", any other "Unhandled Error".
    [[nodiscard]] static const char* FileErrorText(uint32_t code);
    // The path of an entry's file (its logical name when it has no path).
    [[nodiscard]] static std::wstring PathOf(const TFileDescription& entry);
    // True when a name holds "*" or "?".
    [[nodiscard]] static bool IsPattern(std::wstring_view name);
    // A name's bytes in a code page as wide text: Platform::AnsiToWide,
    // without its conversion for ASCII bytes in 1252 and UTF-8 (nearly every
    // logical file's name), which both take as they are.
    [[nodiscard]] static std::wstring WideName(std::string_view bytes, unsigned codePage);
    // A number as "%06d" writes it (the record numbers of variable 96, every
    // record instruction), without the formatter's cost; the length. text
    // holds at least 12 bytes.
    static uint32_t FormatSixDigits(int32_t value, char* text);
    // Variable n := value as TVekFunction::SetVarInt writes it.
    void SetVarInt(uint32_t n, int32_t value);
    // Variable n := the bytes of a terminated text, as TVekFunction::SetVarText.
    void SetVarText(uint32_t n, const char* text);
    // Variable 99 := "0".
    void SetSuccess() { SetVarText(99, "0"); }
    // The variable argument i names, as TVekFunction::FindArgVariable finds it.
    bool FindArgVariable(uint32_t i, bool writable, TVekArgVariable& variable) const;

protected:
    // What a data file was used for, which decides whether it stays open.
    enum class Access { Reading, Writing };

    // The number of arguments after the mnemonic.
    [[nodiscard]] uint32_t GetArgCount() const { return m_args.Count == 0 ? 0 : m_args.Count - 1; }
    // Argument i's bytes; empty when the statement lacks it.
    [[nodiscard]] std::string_view ArgOrEmpty(uint32_t i) const
    {
        return i < m_args.Count ? m_args.Args[i].Text : std::string_view();
    }

    // The logical-file entry that argument i names (an empty argument names
    // the entry of the empty name), made when missing. None only when the
    // table cannot make one.
    [[nodiscard]] TFileDescription* GetLogicalFile(uint32_t i);
    // The full path of a file or folder name through the runtime's path
    // aliases; with the default extension a two-character name gets ".vek"
    // (two digits) or ".dat".
    enum class Extension { Default, None };
    [[nodiscard]] std::wstring ResolvePath(std::wstring_view name, Extension extension) const;
    // Opens the data file of an entry; none (variable 99 "1", variable 95
    // "Error while opening the file", or the text given) when it cannot be
    // opened. File errors other than a refused open pass as TXCeptFile.
    [[nodiscard]] std::unique_ptr<TVekDatabase> OpenDataFile(TFileDescription* entry,
        const char* failureText = kOpenFailedText);
    // Decides by the entry's open mode whether the file stays open, then
    // deletes the data-file object. After reading the file is closed when the
    // mode is 1 ("A"); after writing unless the mode is 2 (kept open).
    void ReleaseDataFile(std::unique_ptr<TVekDatabase>& database, Access access);
    // The frame of a record instruction: opens the data file of argument 1
    // (a failure as OpenDataFile reports it), runs work on it, reports a file
    // error (variable 99 "1", variable 95 its text) and releases the file as
    // access says, also when work throws an argument error, which passes on.
    template <typename Work>
    void RunOnDataFile(Access access, Work&& work);
    // Where a data file stands (its current record and, for a delimited file,
    // that record's byte offset), to go back there after a failed search.
    struct Position {
        uint32_t Record = 0;
        uint32_t Offset = 0;
    };
    [[nodiscard]] static Position SavePosition(const TVekDatabase& database);
    static void RestorePosition(TVekDatabase& database, const Position& position);
    // Closes the file an entry keeps open and forgets it.
    static void CloseKeptFile(TFileDescription& entry);
    // Puts an entry back at its first record and makes it count its records
    // again on next use (after its file was closed, replaced or removed).
    static void ResetPosition(TFileDescription& entry);

    // Variable 99 "1" and variable 95 the file-error text of code.
    void SetFileError(uint32_t code);
    // Variable 95 := the file-error text of code.
    void SetFileErrorText(uint32_t code);
    // Variable 99 "1" and variable 95 text.
    void SetFailure(const char* text);

    // Continues the script at the line argument i names (a signed value is
    // relative, an unsigned one absolute, 0 keeps the line; a label name its
    // line). Nothing when the statement lacks the argument. Bad parameter i
    // for an unknown label.
    void JumpTo(uint32_t i) const;

    // The key list of argument first and the count - 1 after it (at most
    // 64 entries): each key applies to field k (0, 1, ...) in turn. A text of
    // 512 bytes or more is cut to 512 and ends with "*". On a fixed-layout
    // file a text without "*" or "?" is laid out as the field stores it
    // (its width, fill and alignment), so that it matches the stored bytes;
    // a text with them is kept as a pattern.
    [[nodiscard]] std::vector<TVekFileKey> BuildKeyList(TVekDatabase& database, uint32_t first,
        uint32_t count) const;

    // The 1-based field number of the pair at argument i in mode "P": empty
    // or 0 is the field after previous (0-based; -1 before the first pair).
    // Bad parameter i for a number that is no whole number, negative or
    // above fieldCount. The 0-based field.
    [[nodiscard]] uint32_t PairField(uint32_t i, int64_t previous, uint32_t fieldCount) const;
    // The mode letter of argument 2: true for "P", false for "F" (also when
    // empty or missing); bad parameter 2 for another letter; in mode "P" a
    // bad parameter count when the values do not come in pairs.
    [[nodiscard]] bool ReadPositionalMode() const;

    // The first byte of argument i; defaultValue when missing or empty.
    [[nodiscard]] char ArgLetterOr(uint32_t i, char defaultValue) const
    {
        const std::string_view text = ArgOrEmpty(i);
        return text.empty() ? defaultValue : text[0];
    }

    // Mode "F" of write and update: more values than the file has fields (a
    // delimited file takes one) set variable 99 to "1" and throw the bad
    // parameter count.
    void CheckValueCount(const TFileDescription& description, bool positional);
    // The text of a delimited record that write and update take: argument 3
    // in mode "F", the value of the pair for field 1 in mode "P". False when
    // no pair names field 1.
    [[nodiscard]] bool GetDelimitedValue(const TFileDescription& description, bool positional,
        std::string_view& value) const;

    // The record builder of write and update on a fixed-layout file: lays
    // the values from argument 3 on (mode "F": fields 0, 1, ...; mode "P":
    // pairs of field number and value) into record (the current record's
    // bytes for an update, a prepared layout for a write) and places it.
    // "&!" stands for the field's default text; "&?" for the default when
    // writing and for "unchanged" when updating. With key fields a new or
    // re-keyed record goes after the last record of an equal key, or where
    // its key belongs. The current record is the placed one at the end.
    void BuildRecord(TVekDatabase& database, std::string& record, bool positional, bool update);
    // The default text of a field (FDS), as stored: cut to the width, filled
    // and aligned.
    [[nodiscard]] static std::string PaddedDefault(const TFileDescription& description, uint32_t field);

    TVekStatementArgs m_args; // the statement, mnemonic included
    TVekVariableTable* m_variableTable;
    TLogicalFiles& m_logicalFiles;
};

template <typename Work>
void TVekFileStatement::RunOnDataFile(Access access, Work&& work)
{
    std::unique_ptr<TVekDatabase> database;
    try {
        database = OpenDataFile(GetLogicalFile(1));
        if (!database)
            return;
        // One run of operations: the file's cache is checked once for the
        // whole instruction.
        TVekDatabase::BatchScope batch(*database);
        work(*database);
    } catch (const TXCeptFile& error) {
        SetFileError(error.GetCode());
    } catch (const TException&) {
        ReleaseDataFile(database, access);
        throw;
    }
    ReleaseDataFile(database, access);
}

// The instruction object of a file statement: its tokens seen as views (the
// family's conventions are TVekFileStatement's).
class TVekFctFile : public TVekFunction, public TVekFileStatement {
public:
    // minimumArguments: the arguments after the mnemonic the instruction
    // needs at least (the family table's minimum).
    TVekFctFile(TVekTokenList& tokens, TVekVariableTable& variables, TLogicalFiles& logicalFiles,
        uint32_t minimumArguments);

    // The statement's results are written as the family writes them.
    using TVekFileStatement::FindArgVariable;
    using TVekFileStatement::SetSuccess;
    using TVekFileStatement::SetVarInt;
    using TVekFileStatement::SetVarText;

protected:
    // The bad parameter count when the statement has fewer arguments than
    // the minimum.
    void CheckParams() override;

    uint32_t m_minimumArguments;

private:
    TVekTokenViews m_views;
};
