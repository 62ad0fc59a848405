// A file used as a queue of text lines between two programs: one appends
// lines at the end (WriteLine), the other takes them from the front
// (ReadLine) or looks at the first without taking it (PeekLine).
//
// Each operation opens the named file, works and closes it again, so the
// file is held only for the moment of one operation. While one side holds it
// (read and write access, others may only read), the other side's open fails
// and its operation reports failure; the caller tries again later. The
// platform's sharing rules hold within one program only, so an operation
// also holds a named mutex of the file (GetHoldName) without waiting: a
// writer in another program can never append to a file that a reader is
// replacing. Taking a
// line rewrites the rest of the file through a temporary file (see
// VekAgent::TFile::RemoveHead), and a line whose removal failed is not
// returned, so every line is taken exactly once.
//
// Owned by one thread of one side; the owner destroys it. Printf is the base
// one and needs the file opened by hand: the pipe itself keeps it closed.
#pragma once

#include "core/TFile.h"

#include <memory>
#include <string>
#include <string_view>

namespace Platform {
class NamedMutex;
}

class TPipe : public VekAgent::TFile {
public:
    // Keeps the terminal path; the file is not opened.
    explicit TPipe(std::wstring_view name);
    ~TPipe() override;

    // The first line, taken out of the file with the line ends after it; null
    // when there is none, the file cannot be opened or the removal failed.
    char* ReadLine(char* buffer, size_t size) override;
    // Appends text and a line end: 0, or -1 when the file cannot be opened,
    // the text is empty or a write fails.
    int WriteLine(std::string_view text) override;
    // The first line, leaving the file as it was; null as ReadLine.
    char* PeekLine(char* buffer, size_t size);

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    // The named mutex that every program's operation on the pipe file holds:
    // the same for every spelling of the path that leads to the same file.
    [[nodiscard]] static std::string GetHoldName(std::wstring_view name);

private:
    // Takes the pipe's named mutex without waiting; false when another
    // thread or program holds it.
    bool Hold();
    void Release();

    std::wstring m_name;                          // terminal path of the pipe file
    std::unique_ptr<Platform::NamedMutex> m_hold; // created on first use
};
