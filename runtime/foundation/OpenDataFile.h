// The opener of data files: builds the data-file object of a description's
// kind (delimited when the fixed-layout flag is clear, sorted when a
// fixed layout has key fields, plain fixed-width otherwise) on its path,
// making the folders of the path first.
//
// Any thread; holds the description's lock while it opens.
#pragma once

#include "foundation/TVekDatabase.h"

#include <memory>

class TFileDescription;

// None when the path's folder cannot be made or another user holds the file
// (access denied, sharing violation); other file failures pass as TXCeptFile.
[[nodiscard]] std::unique_ptr<TVekDatabase> OpenDataFile(TFileDescription& description);
