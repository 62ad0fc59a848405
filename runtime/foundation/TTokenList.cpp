#include "foundation/TTokenList.h"

// The split list of slices is the common case: build it once here so its
// errors show in this library rather than in the first caller.
template class TTokenList<TString>;
