// The definition instructions of the file family: the layout of a logical
// data file and its sort.
//
//   FDF name|file|mode|number|number|separator and terminator|keys|widths...
//       defines the file: its path (the logical name when the file name is
//       empty), its open mode ("A" closed after every instruction, the
//       default; "W" kept open after reading ones; any other letter kept
//       open), separator ("|" by default, "N" none) and terminator (CR LF by
//       default), the number of key fields (0 to 10, the first fields form
//       the key) and one width per field (1 to 64 fields; a single width 0
//       makes a delimited file)
//   FDS name|mode|descriptor|default...
//       describes fields: mode "F" pairs for fields 1, 2, ..., mode "P"
//       triples of field number, descriptor and default text. A descriptor
//       is "alignment;fill;number;type": alignment "L" or "R", fill a
//       character ("Z" for "0", "B" for a blank), a number, type "N", "S" or
//       "B"
//   FST name
//       sorts a file with key fields by its key; others stay as they are
//
// FDF and FDS change only the logical-file entry; every later instruction
// lays records out by it.
#pragma once

#include "instructions/TVekFctFile.h"

class TVekFctFileDefine final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

    static constexpr uint32_t kMaxKeyFields = 10;

protected:
    int32_t Execute() override;
};

class TVekFctFileDescription final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;

private:
    // Applies the descriptor at argument i and the default text after it to
    // field.
    void Describe(TFileDescription& entry, uint32_t field, uint32_t i) const;
};

class TVekFctFileSort final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};
