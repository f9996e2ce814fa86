# torvane_library(<name> [DEPS libs...] [PRIVATE_DEPS libs...] [EXCLUDE files...])
# One static library per subsystem folder, made of every .cpp under it.
function(torvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# torvane_lto(<targets...>)
# Marks programs to be linked with link-time optimisation when the build uses
# it (TORVANE_LTO_ON, CMakeLists.txt); every other program links without.
# The optimised links share the job pool lto_link (one at a time), which the
# top CMakeLists.txt defines; builds of their own (the fuzz targets) have no
# such pool and link without the optimiser.
function(torvane_lto)
  set_target_properties(${ARGN} PROPERTIES TORVANE_LINK_LTO ON)
  if(TORVANE_LTO_ON)
    set_target_properties(${ARGN} PROPERTIES JOB_POOL_LINK lto_link)
  endif()
endfunction()

# torvane_program(<name> <sources...> LIBS libs... [NO_LTO])
# Programs land at the top of the build folder (build/Torvane, build/launcher)
# and are linked with link-time optimisation unless NO_LTO is given (a program
# that only tests and tools run).
function(torvane_program name)
  cmake_parse_arguments(ARG "NO_LTO" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  if(NOT ARG_NO_LTO)
    torvane_lto(${name})
  endif()
endfunction()

# torvane_tests(<label> [NAME name] LIBS libs...)
# Every *_test.cpp of the calling tests/ folder goes into one executable,
# <label>_tests (or <name>_tests); each test case becomes its own CTest test
# carrying the label, so `ctest -L <label>` selects a library's tests and
# `ctest -j` runs them side by side.
function(torvane_tests label)
  cmake_parse_arguments(ARG "" "NAME" "LIBS;LONG" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${label})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${ARG_NAME}_tests ${srcs})
  target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_LIBS} test_support GTest::gtest)
  # The test framework and the standard headers, precompiled once per
  # program; -fpch-preprocess lets a compiler cache keep such compiles.
  target_precompile_headers(${ARG_NAME}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
  target_compile_options(${ARG_NAME}_tests PRIVATE -fpch-preprocess)
  if(NOT ARG_LONG)
    gtest_discover_tests(${ARG_NAME}_tests
      PROPERTIES LABELS ${label}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST)
    return()
  endif()
  # LONG names the suites of tests that take minutes: labelled "long" too,
  # a longer time-out and a high cost (a parallel run starts them first).
  # A suite named here must have tests, so that a rename cannot quietly
  # drop the label.
  set(long_filter "")
  foreach(suite ${ARG_LONG})
    set(found FALSE)
    foreach(src ${srcs})
      file(STRINGS ${src} hits REGEX "^TEST(_F|_P)?\\(${suite},")
      if(hits)
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${ARG_NAME}_tests: the long suite ${suite} has no test")
    endif()
    list(APPEND long_filter "${suite}.*")
  endforeach()
  list(JOIN long_filter ":" long_filter)
  gtest_discover_tests(${ARG_NAME}_tests
    TEST_FILTER "-${long_filter}"
    TEST_LIST ${ARG_NAME}_short_tests
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST)
  gtest_discover_tests(${ARG_NAME}_tests
    TEST_FILTER "${long_filter}"
    TEST_LIST ${ARG_NAME}_long_tests
    PROPERTIES TIMEOUT 1800 COST 1000
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST)
  # The discovery writes each property value as one word, so the two labels
  # are set by a file CTest reads after the discovered tests, from the list
  # of names the discovery leaves.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_long_labels.cmake)
  file(WRITE ${labels_file}
    "if(${ARG_NAME}_long_tests)\n"
    "  set_tests_properties(\${${ARG_NAME}_long_tests} PROPERTIES LABELS \"${label};long\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
