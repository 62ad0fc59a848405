// The standard headers most of our sources include, precompiled once for
// each kind of target when the build asks for it (VEK_PRECOMPILED_HEADERS,
// cmake/VekPrecompiled.cmake): parsing them was about half of every compile.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
