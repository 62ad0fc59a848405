# Helpers shared by every module's CMakeLists.

# Warnings are errors in our own code (never in third-party headers).
# GCC 12's flow-based warnings (restrict, array bounds, string overflow and
# overread) give false positives at -O2/-O3 on standard-library inlines, so
# they stay warnings there rather than errors.
function(vek_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wno-unused-parameter -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow
      -Wno-error=stringop-overread)
    # A unity batch includes our sources as if they were headers, and g++
    # then warns of every type of a source that uses one of its file-local
    # types: inside one source that is as intended.
    if(CMAKE_UNITY_BUILD)
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The system's own shared libraries that programs link (libvekplat and the
# libraries of the window system and the simulated terminal): their calls to
# their own functions bind inside the library when it is loaded, so the
# dynamic loader looks up only what they take from other objects. Nothing
# replaces a function of theirs from outside (no library or program of the
# system defines one of their functions again); their data (statics,
# typeinfo for exceptions across libraries) still binds to one copy.
function(vek_linked_library target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
endfunction()

# Sources of a folder: every *.cpp except hidden files (editor and tool scratch).
function(vek_glob_sources out folder)
  file(GLOB _found CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER _found EXCLUDE REGEX "/\\.[^/]*$")
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Include roots: "platform/X.h" from the repository root, "foundation/X.h",
# "interpreter/X.h" ... from runtime/.
function(vek_includes target)
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/runtime)
endfunction()

# A module's tests: every tests/*.cpp of the module becomes one GoogleTest
# program, registered with ctest one entry a suite when ctest runs
# (cmake/VekTestSuites.cmake).
function(vek_module_tests name)
  if(NOT VEK_BUILD_TESTS)
    return()
  endif()
  vek_glob_sources(_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  vek_warnings(${name})
  vek_includes(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  # The optimised build compiles the tests' own sources with less
  # optimisation than the code they test (scripts/configure.sh): they are
  # a third of its compile time, and the libraries are what users run.
  if(VEK_TEST_COMPILE_OPTIONS)
    target_compile_options(${name} PRIVATE ${VEK_TEST_COMPILE_OPTIONS})
  endif()
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${_include}" CONTENT
"set(_vek_program \"$<TARGET_FILE:${name}>\")
set(_vek_list \"${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt\")
set(_vek_environment \"VEK_TEST_PROGRAM_DIR=${VEK_PROGRAM_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/VekTestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# The fuzz build instruments every library, not only the harnesses: libFuzzer
# steers by the edges of the code under test, and a library built without
# coverage hooks is a black box to it. Harnesses add the fuzzer's main on top.
if(VEK_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (VEK_BUILD_FUZZ with ${CMAKE_CXX_COMPILER_ID})")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A libFuzzer target (clang only, configured with -DVEK_BUILD_FUZZ=ON). CI
# builds every target and runs each briefly (scripts/fuzz.sh). Without
# VEK_BUILD_FUZZ nothing is built.
function(vek_fuzz_target name source)
  if(NOT VEK_BUILD_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  vek_warnings(${name})
  vek_includes(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# A library that the system loads by its file name from the program folder
# ("VekHAL.dll" is VekHAL.so): no "lib" prefix, nothing but its exports
# (default visibility) leaves it, and every symbol is resolved at link time,
# except under clang's sanitizers, where a shared object leaves the sanitizer
# runtime to the program that loads it.
function(vek_loaded_library name)
  add_library(${name} SHARED ${ARGN})
  vek_warnings(${name})
  vek_includes(${name})
  if(NOT (VEK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A module's static library from every *.cpp in its folder (an interface
# library while the folder has no source yet), with warnings and includes.
function(vek_module_library name)
  vek_glob_sources(_sources ${CMAKE_CURRENT_SOURCE_DIR})
  if(_sources)
    add_library(${name} STATIC ${_sources})
    vek_warnings(${name})
    vek_includes(${name})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/runtime)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Every target defined in a folder and the folders below it.
function(vek_collect_targets out folder)
  get_property(_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _folders)
    vek_collect_targets(_more ${_sub})
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Unity builds (-DCMAKE_UNITY_BUILD=ON, what the test and run scripts use)
# compile a target's sources in batches, so the standard headers are parsed
# and their inline code generated once a batch rather than once a file. The
# files of cmake/UnitySkips.cmake define helpers under names that another
# file of their target also uses; they are compiled on their own.
function(vek_apply_unity_skips)
  include(${PROJECT_SOURCE_DIR}/cmake/UnitySkips.cmake)
  vek_collect_targets(_targets ${PROJECT_SOURCE_DIR})
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    foreach(_source IN LISTS _sources)
      get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
      file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${_path})
      if(_relative IN_LIST VEK_UNITY_SKIPS)
        set_source_files_properties(${_path} DIRECTORY ${_dir}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# The programs the system ships look a symbol up in the C++ and C run-time
# libraries right after the program itself, before the system's own shared
# libraries. A lookup walks the objects in the order of the program's list
# of needed libraries, where the compiler driver puts the run-time libraries
# last; yet every object takes most of what it imports from those two, and
# the C++ run-time library most of its own symbols from itself (vtables,
# typeinfo), so the dynamic loader now stops after two or three objects, at
# start and at every library loaded by name (some 40 % fewer objects
# searched at a start of vek). What a call does stays the same: the only
# functions the run-time libraries and the system's libraries both define
# are the C++ library's template code (std::string's members), of which the
# system's libraries carry copies; a call from another object may now land
# in the C++ library's copy, the same code. A program's own definitions
# still come first, and the system's libraries call their own functions
# inside themselves (vek_linked_library). Test programs keep the usual order.
function(vek_runtime_libraries_first)
  get_property(_programs GLOBAL PROPERTY VEK_PROGRAM_TARGETS)
  foreach(_target IN LISTS _programs)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      target_link_options(${_target} PRIVATE "LINKER:--push-state,--no-as-needed,-lstdc++,-lc,--pop-state")
    endif()
  endforeach()
endfunction()

# `programs`: everything the system installs and runs (programs, libraries
# loaded by name, tools), without the test programs, benchmarks and fuzz
# targets, so that a build folder configured with tests can still build just
# what a user runs.
function(vek_programs_target)
  vek_collect_targets(_targets ${PROJECT_SOURCE_DIR})
  set(_programs)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    if(_target MATCHES "(_tests|^bench_.*|^fuzz_.*)$" OR _dir MATCHES "/tests(/|$)")
      continue()
    endif()
    list(APPEND _programs ${_target})
  endforeach()
  add_custom_target(programs DEPENDS ${_programs})
  set_property(GLOBAL PROPERTY VEK_PROGRAM_TARGETS ${_programs})
endfunction()
