#!/usr/bin/env bash
# Configures a build folder for one of the builds the scripts make, so that
# scripts/test.sh and scripts/run.sh configure the optimised build alike and
# share its folder. Sourced; defines vek_configure <kind> <folder> [cmake options...]
# and vek_build <folder> [cmake --build options...]:
#
#   asan      clang, Debug, AddressSanitizer + UndefinedBehaviorSanitizer
#   rel       g++, RelWithDebInfo (-O2): the build users run, with the tests
#             (their own sources at -O1)
#   tsan      clang, Debug, ThreadSanitizer
#   asanfuzz  clang, Debug, ASan + UBSan, every library instrumented for
#             libFuzzer: the fuzz targets alone, for CI's brief fuzz run
#   fuzz      clang, RelWithDebInfo, the fuzz targets alone, optimised (a
#             longer fuzzing run of one's own)
#
# Every kind is a unity build (cmake/VekTargets.cmake), the clang kinds with
# precompiled standard headers (cmake/VekPrecompiled.cmake), links with lld and
# keeps line tables only as debug information (enough for the sanitizers'
# and debuggers' stack traces), and compiles through ccache when it is there.
# The sanitizer builds link their programs at a fixed address (-no-pie): a
# position-independent test program of these builds has some 600 000
# relocations to apply at every start, and the tests start programs often.
# vek_build lets the compilers' and the linker's malloc take transparent huge
# pages (glibc asks for them where the kernel gives them on request): clang
# and lld touch hundreds of megabytes each, and a page fault is dear on a
# virtual machine (docs/ARCHITECTURE.md, "The CI run"). Only the build runs
# so; the tests run as a user's machine runs them.
# A folder configured earlier with another compiler than its kind's is
# configured afresh (its CMake cache removed; its objects are rebuilt).

vek_configure() {
  local kind="$1" dir="$2"
  shift 2
  local options=(-G Ninja -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
  if command -v ccache >/dev/null; then
    # ccache takes a compile that uses a precompiled header only when told
    # that the header's definitions and times do not matter (the header
    # itself is part of what it hashes).
    local launcher="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
    options+=("-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
  fi
  local cc=gcc cxx=g++ linker="" program_linker="" library_linker=""
  if command -v ld.lld >/dev/null; then
    linker=-fuse-ld=lld
  fi
  case "$kind" in
    asan)
      # The tests' build has no libFuzzer hooks: they doubled the processor
      # time of an interpreted loop under ASan; asanfuzz has them.
      cc=clang cxx=clang++ program_linker=-no-pie
      options+=(-DCMAKE_BUILD_TYPE=Debug -DVEK_BUILD_TESTS=ON -DVEK_BUILD_FUZZ=OFF -DVEK_PRECOMPILED_HEADERS=ON
        -DVEK_SANITIZE=address,undefined
        "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
    asanfuzz)
      cc=clang cxx=clang++ program_linker=-no-pie
      options+=(-DCMAKE_BUILD_TYPE=Debug -DVEK_BUILD_TESTS=OFF -DVEK_BUILD_FUZZ=ON -DVEK_PRECOMPILED_HEADERS=ON
        -DVEK_SANITIZE=address,undefined
        "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
    rel)
      # No precompiled headers here: g++ spent as long reading them as it
      # saved parsing (docs/ARCHITECTURE.md, "The CI run"). The tests' own
      # sources at -O1: a third less of their compile than -O2, and the
      # code under test is optimised as users run it.
      options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_TESTS=ON -DVEK_PRECOMPILED_HEADERS=OFF
        -DVEK_TEST_COMPILE_OPTIONS=-O1
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
    tsan)
      cc=clang cxx=clang++ program_linker=-no-pie
      options+=(-DCMAKE_BUILD_TYPE=Debug -DVEK_BUILD_TESTS=ON -DVEK_SANITIZE=thread -DVEK_PRECOMPILED_HEADERS=ON
        "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
    fuzz)
      cc=clang cxx=clang++
      # libFuzzer keeps the coverage counters of every instrumented library
      # it saw load; one unloaded before the run starts (the stand-ins that a
      # target's set-up loads and lets go) would leave it writing to unmapped
      # memory. In this build a library, once loaded, stays.
      library_linker=-Wl,-z,nodelete
      options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_FUZZ=ON -DVEK_BUILD_TESTS=OFF -DVEK_PRECOMPILED_HEADERS=ON
        -DVEK_SANITIZE=address,undefined
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
    *)
      echo "configure: unknown build $kind" >&2
      return 1 ;;
  esac
  options+=("-DCMAKE_EXE_LINKER_FLAGS=$linker $program_linker" "-DCMAKE_SHARED_LINKER_FLAGS=$linker $library_linker"
    "-DCMAKE_MODULE_LINKER_FLAGS=$linker $library_linker")
  if [ -e "$dir/CMakeCache.txt" ] &&
      ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$cxx\$" "$dir/CMakeCache.txt"; then
    echo "configure: $dir was configured with another compiler than $cxx: configuring it afresh" >&2
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  if [ ! -e "$dir/CMakeCache.txt" ]; then
    options+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
  fi
  cmake -S "${VEK_TOP:-.}" -B "$dir" "${options[@]}" "$@" >/dev/null
}

vek_build() {
  local dir="$1"
  shift
  GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" cmake --build "$dir" "$@"
}
