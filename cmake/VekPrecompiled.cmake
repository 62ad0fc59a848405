# Precompiled headers (-DVEK_PRECOMPILED_HEADERS=ON; off by default, and the
# scripts' builds do not use them yet): the standard headers of
# cmake/VekPrecompiled.h are compiled once for each kind of target, and every
# C++ target reuses the one of its kind. Parsing those headers was about half of each
# compile. A compiler takes a precompiled header only with the options it
# was made with, and libraries are position-independent where programs are
# position-independent executables, and some libraries hide their symbols:
# hence a host for each kind and visibility. The fuzz harnesses
# (their own sanitizer options) and sources with options of their own
# (instruction-set extensions) compile without it.

# The host of the precompiled header that targets of one kind (library or
# program) and one visibility share, made when first asked for.
function(vek_precompiled_host out kind visibility inlines)
  set(_host vekpch_${kind}_${visibility}_${inlines})
  if(NOT TARGET ${_host})
    if(kind STREQUAL "program")
      add_executable(${_host} ${PROJECT_SOURCE_DIR}/cmake/VekPrecompiledProgram.cpp)
    else()
      add_library(${_host} STATIC ${PROJECT_SOURCE_DIR}/cmake/VekPrecompiled.cpp)
    endif()
    target_precompile_headers(${_host} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VekPrecompiled.h)
    vek_warnings(${_host})
    set_target_properties(${_host} PROPERTIES UNITY_BUILD OFF EXCLUDE_FROM_ALL ON)
    if(NOT visibility STREQUAL "default")
      set_target_properties(${_host} PROPERTIES CXX_VISIBILITY_PRESET ${visibility})
    endif()
    if(inlines)
      set_target_properties(${_host} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # The header's file time stays out of it, so a compiler cache can
      # reuse what was compiled against it.
      target_compile_options(${_host} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
  set(${out} ${_host} PARENT_SCOPE)
endfunction()

function(vek_apply_precompiled_headers)
  vek_collect_targets(_targets ${PROJECT_SOURCE_DIR})
  foreach(_target IN LISTS _targets)
    if(_target MATCHES "^fuzz_")
      continue()
    endif()
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      set(_kind program)
    elseif(_type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(_kind library)
    else()
      continue()
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    set(_cxx OFF)
    foreach(_source IN LISTS _sources)
      get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
      if(NOT _path MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      set(_cxx ON)
      get_source_file_property(_options ${_path} DIRECTORY ${_dir} COMPILE_OPTIONS)
      if(_options)
        set_source_files_properties(${_path} DIRECTORY ${_dir} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    if(NOT _cxx)
      continue()
    endif()
    get_target_property(_visibility ${_target} CXX_VISIBILITY_PRESET)
    if(NOT _visibility)
      set(_visibility default)
    endif()
    get_target_property(_inlines ${_target} VISIBILITY_INLINES_HIDDEN)
    if(_inlines)
      set(_inlines 1)
    else()
      set(_inlines 0)
    endif()
    vek_precompiled_host(_host ${_kind} ${_visibility} ${_inlines})
    target_precompile_headers(${_target} REUSE_FROM ${_host})
  endforeach()
endfunction()
