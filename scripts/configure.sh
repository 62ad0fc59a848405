#!/usr/bin/env bash
# Configures a build folder for one of the builds the scripts make, so that
# scripts/test.sh and scripts/run.sh configure the optimised build alike and
# share its folder. Sourced; defines vek_configure <kind> <folder> [cmake options...]:
#
#   asan  g++, Debug, AddressSanitizer + UndefinedBehaviorSanitizer
#   rel   g++, RelWithDebInfo (-O2): the build users run, with the tests
#   tsan  g++, Debug, ThreadSanitizer
#   fuzz  clang, RelWithDebInfo, every library instrumented for libFuzzer
#
# Every kind is a unity build (cmake/VekTargets.cmake), links with lld and
# keeps line tables only as debug information (enough for the sanitizers'
# and debuggers' stack traces), and compiles through ccache when it is there.
# A folder keeps the compiler it was first configured with.

vek_configure() {
  local kind="$1" dir="$2"
  shift 2
  local options=(-G Ninja -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
  if command -v ccache >/dev/null; then
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  if command -v ld.lld >/dev/null; then
    options+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
      -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
  fi
  local cc=gcc cxx=g++
  case "$kind" in
    asan)
      options+=(-DCMAKE_BUILD_TYPE=Debug -DVEK_BUILD_TESTS=ON -DVEK_SANITIZE=address,undefined
        "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
    rel)
      options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_TESTS=ON
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
    tsan)
      options+=(-DCMAKE_BUILD_TYPE=Debug -DVEK_BUILD_TESTS=ON -DVEK_SANITIZE=thread
        "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1") ;;
    fuzz)
      cc=clang cxx=clang++
      options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_FUZZ=ON -DVEK_BUILD_TESTS=OFF
        -DVEK_SANITIZE=address,undefined
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
    *)
      echo "configure: unknown build $kind" >&2
      return 1 ;;
  esac
  if [ ! -e "$dir/CMakeCache.txt" ]; then
    options+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
  fi
  cmake -S "${VEK_TOP:-.}" -B "$dir" "${options[@]}" "$@" >/dev/null
}
