// The special family's instruction classes (SpecialFamily.h tells what each
// does). Made by the family's factory on the interpreter thread, run there
// once by the execute loop and destroyed by it.
#pragma once

#include "interpreter/TVekFunction.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CVekLocalisator;
class TFile;

// SFC command|source|target|message file (at least 1).
//
// The source is read in blocks of 512 bytes; the tail of a block from its
// first "@" among the last kHeldBackBytes is put in front of the next block,
// so that no placeholder (the message file's reference: "@{", a name whose
// "}" stands within the next 30 bytes, so 32 bytes at most) is ever cut. The result goes to the target's name followed by
// ".loctemp" and replaces the target in one rename once it is whole: a
// failure on the way leaves the target as it was.
class TVekFctSpecialFileCommand final : public TVekFunction {
public:
    static constexpr uint32_t kBlockBytes = 512;
    // The longest placeholder's bytes: one that starts before these last
    // bytes of a block ends inside it.
    static constexpr uint32_t kHeldBackBytes = 32;
    static constexpr wchar_t kTemporarySuffix[] = L".loctemp";
    static constexpr wchar_t kDefaultMessageFile[] = L"project.loc";
    // The most one block may grow to with its messages in place.
    static constexpr size_t kMaxTranslatedBytes = 64u << 20;

    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;

private:
    // Translates source into output; the counts of placeholders found and
    // replaced are added up. TXCeptFile on a read or write failure.
    static void Translate(TFile& source, TFile& output, CVekLocalisator& messages, int32_t& found,
        int32_t& replaced);
    // Closes the data file a logical-file entry of name keeps open, so that
    // the entry's next use opens the new content.
    static void ReleaseKeptFile(const std::wstring& name);
};

// SLG text (at least 1).
class TVekFctSpecialLog final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// SRB letter (none needed).
class TVekFctSpecialReboot final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};
