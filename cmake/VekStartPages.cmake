# Programs of the sanitizer builds start with huge pages for their
# zero-initialised data (cmake/VekStartPages.c): the sanitizers' run-time
# tables there cost thousands of page faults a start and exit otherwise
# (docs/ARCHITECTURE.md, "The CI run"). Needs lld, whose symbol order puts the
# entry before the sanitizer's own in .preinit_array; without lld nothing is
# added.
function(vek_apply_start_pages)
  if(NOT VEK_SANITIZE OR NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=lld")
    return()
  endif()
  add_library(vekstartpages OBJECT ${PROJECT_SOURCE_DIR}/cmake/VekStartPages.c)
  set_target_properties(vekstartpages PROPERTIES UNITY_BUILD OFF)
  target_compile_options(vekstartpages PRIVATE -fno-sanitize=all)
  set(_order ${PROJECT_SOURCE_DIR}/cmake/VekStartPages.order)
  vek_collect_targets(_targets ${PROJECT_SOURCE_DIR})
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type STREQUAL "EXECUTABLE")
      continue()
    endif()
    target_link_libraries(${_target} PRIVATE vekstartpages)
    target_link_options(${_target} PRIVATE "LINKER:--symbol-ordering-file=${_order}")
    set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS ${_order})
  endforeach()
endfunction()
