// The record instructions of the file family: open, close, read and write a
// record of a data file named by its logical name.
//
//   FOP name                   opens the file; the entry keeps it open
//   FCL name                   closes it; the entry goes back to record 1
//   FRD name|mode|variables    reads the current record into variables
//   FWR name|mode|values       adds a record (in key order when the file has
//                              key fields); 96 its record number
//
// Mode "F" (the default) takes fields 1, 2, ... in order; mode "P" takes
// pairs of a field number (1-based; empty or 0 the field after the previous
// pair's) and a variable or value. See TVekFctFile.h for what the family
// shares.
#pragma once

#include "instructions/TVekFctFile.h"

class TVekFctFileOpen final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

class TVekFctFileClose final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

// FRD's statement: run by its instruction object and by its direct runner.
class TVekFileRead final : public TVekFileStatement {
public:
    using TVekFileStatement::TVekFileStatement;
    // At least 3 arguments (the family's count, checked by the caller).
    static constexpr uint32_t kMinimumArguments = 3;
    void Run();

private:
    // The current record's fields into the variables: in field order, or
    // by the field numbers of the pairs ("P").
    void ReadInOrder(TVekDatabase& database);
    void ReadByPosition(TVekDatabase& database);
};

class TVekFctFileRead final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;
    using Statement = TVekFileRead;

protected:
    int32_t Execute() override;
};

// FWR's statement: run by its instruction object and by its direct runner.
class TVekFileWrite final : public TVekFileStatement {
public:
    using TVekFileStatement::TVekFileStatement;
    static constexpr uint32_t kMinimumArguments = 2;
    void Run();

private:
    void WriteFixed(TVekDatabase& database, bool positional);
    void WriteDelimited(TVekDatabase& database, bool positional);
};

class TVekFctFileWrite final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;
    using Statement = TVekFileWrite;

protected:
    int32_t Execute() override;
};
