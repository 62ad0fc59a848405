#include "TScanner.h"

// Every operation of the base is inline; this file anchors its vtable.
