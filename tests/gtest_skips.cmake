# ctest's gtest discovery marks a test skipped whenever "[  SKIPPED ]" appears
# anywhere in its output, and a failure message can hold exactly that text (a
# dump of raw memory, a broken view). Here a test counts as skipped only when
# its output ends with gtest's own summary naming it skipped; a failed test's
# output ends with the FAILED summary, so a failure always counts as failed.
#
# Read twice. At configure time (from tests/CMakeLists.txt) it puts itself in
# place of the discovery's ctest include files.
# At test time ctest reads it and runs each discovered test file with the
# pattern replaced: ctest adds every skip pattern set on a test to a list, so
# setting a second one could not take the first away.
set(gtest_skip_pattern [=[\[  SKIPPED \] [A-Za-z0-9_]+\.[A-Za-z0-9_/]+[^!-~]*$]=])

if(DEFINED gtest_test_files)
  foreach(tests_file IN LISTS gtest_test_files)
    if(EXISTS "${tests_file}")
      file(READ "${tests_file}" script)
      set(discovery_pattern [===[SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==]]===])
      string(FIND "${script}" "${discovery_pattern}" at)
      if(at EQUAL -1)
        message(WARNING "${tests_file}: no skip pattern of the gtest discovery to replace; "
          "a failure whose output holds \"[  SKIPPED ]\" may count as skipped")
      endif()
      string(REPLACE "${discovery_pattern}"
        "SKIP_REGULAR_EXPRESSION [==[${gtest_skip_pattern}]==]" script "${script}")
      cmake_language(EVAL CODE "${script}")
    endif()
  endforeach()
else()
  # Deferred to the end of the directory, so that every discovery in it is
  # routed, wherever it stands.
  set(gtest_skips_script "${CMAKE_CURRENT_LIST_FILE}")
  function(tactimo_route_gtest_skips)
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    set(kept "")
    set(discovered "")
    foreach(include IN LISTS includes)
      if(include MATCHES "^(.*)_include\\.cmake$")
        list(APPEND discovered "${CMAKE_MATCH_1}_tests.cmake")
      else()
        list(APPEND kept "${include}")
      endif()
    endforeach()
    set(skips_include "${CMAKE_CURRENT_BINARY_DIR}/gtest_skips_include.cmake")
    file(WRITE "${skips_include}"
      "set(gtest_test_files [==[${discovered}]==])\ninclude([==[${gtest_skips_script}]==])\n")
    set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${kept} "${skips_include}")
  endfunction()
  cmake_language(DEFER CALL tactimo_route_gtest_skips)
endif()
