// Localised messages: "@{name}" references in program text replaced by the
// messages of a message file kept beside the program.
//
// The message file ("<program>.loc", else "project.loc" in the same folder)
// is single-byte text of lines ended by CR LF (LF alone is taken too; the last
// line may lack it):
//   ; comment               a first byte ';' never defines a message
//   12|Hello                a numbered message (the key converts completely
//                           as a decimal number; an empty key is 0)
//   TITLE|Stock | Count     a named message, matched without regard to case;
//                           the message is every byte after the first '|'
// A line without '|' is ignored; a key defined twice takes the later line.
//
// Messages are not loaded in advance: the file is indexed only as far as
// look-ups need, and each message is read from the file when it is used, so
// memory holds one small record per indexed line, never the texts.
//
// Used by one thread at a time (the source loader's); its creator destroys it,
// which closes the file. Not for: messages of the runtime itself (the text
// dictionary holds those).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class TFile;

class CVekLocalisator {
public:
    // search: programPath + ".loc", else "project.loc" beside it; without
    // search, programPath names the message file itself. A missing file leaves
    // the object without a file (Substitute answers 0).
    CVekLocalisator(std::wstring_view programPath, bool search);
    ~CVekLocalisator();
    CVekLocalisator(const CVekLocalisator&) = delete;
    CVekLocalisator& operator=(const CVekLocalisator&) = delete;

    [[nodiscard]] bool HasFile() const { return m_file != nullptr; }

    // Copies the message of name (a number or a name) into output, not
    // terminated: its length; -1 when the name is unknown; -2 when the message
    // is longer than space.
    int32_t Lookup(std::string_view name, char* output, int32_t space);

    // Writes text to output with each "@{name}" whose name is known replaced
    // by its message: the output length; -1 when output is too small; 0 when
    // no message file is open (the caller keeps its own text). The counts of
    // references found and replaced go where the pointers point, when given.
    int32_t Substitute(const char* text, uint32_t textLength, char* output, int32_t outputSize,
        int32_t* found, int32_t* replaced);

    // Closes the file and forgets every record.
    void Close();

private:
    // Where a message's text lies in the file.
    struct SString {
        uint32_t Offset = 0; // of the byte after the '|'
        uint32_t Length = 0; // up to the line end
    };

    // The key a look-up wants: a number, or an upper-cased name.
    struct Key {
        bool Numbered = false;
        int32_t Number = 0;
        std::string Name;
    };

    [[nodiscard]] static Key MakeKey(std::string_view text);
    [[nodiscard]] const SString* FindRecord(const Key& key) const;
    // Indexes from the scan position until the line of target is indexed or
    // the file ends.
    void ReadEntries(const Key& target);
    // Records one message line; true when it is the target's.
    bool AddRecord(std::string_view key, uint32_t offset, uint32_t length, const Key& target);
    void FreeRecords();

    std::unique_ptr<TFile> m_file;              // none: no message file
    std::map<int32_t, SString> m_byNumber;      // numbered messages
    std::map<std::string, SString> m_byName;    // named messages, upper-cased keys
    uint32_t m_scanPosition = 0;                // indexed up to here
    bool m_exhausted = false;                   // indexed to the end, or unreadable
};
