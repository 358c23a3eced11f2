# mavo_folder(<name>): one library folder of src/, in the order src/CMakeLists.txt gives (lowest
# floor first); the program links every folder named so.
function(mavo_folder name)
  if(NOT "src/${name}" IN_LIST MAVOPDV_SKIP_FOLDERS)
    add_subdirectory(${name})
    if(NOT name STREQUAL "app")
      set_property(GLOBAL APPEND PROPERTY MAVO_SRC_FOLDERS ${name})
    endif()
  endif()
endfunction()

# mavo_library(<name> [LIBS <targets>...] [EXCLUDE <sub-folders>...]): the library of one src/ folder,
# from all its sources; EXCLUDE leaves out sub-folders that are libraries of their own.
function(mavo_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# mavo_tests(<folder> [LIBS <targets>...] [FIXTURES <fixtures>...] [LOCKS <resources>...] [TIMEOUT <s>]):
# one test program per tests/ folder, labelled by folder, run offscreen against the run's throw-away
# database server (and the other CTest fixtures named); LOCKS keeps its tests from running beside any
# other test holding the same resource (a fixed port); TIMEOUT (default 300 s) bounds each test.
function(mavo_tests folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;FIXTURES;LOCKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(exe test_${folder})
  set(fixtures testdb ${ARG_FIXTURES})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} testsupport)
  target_compile_options(${exe} PRIVATE -Wall -Wextra)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${folder}
      TIMEOUT ${ARG_TIMEOUT})
  # gtest_discover_tests spreads a list over its property pairs (a second fixture would be read as a
  # property name and swallow the ones after it), so the list-valued properties go on the discovered
  # tests by a script CTest runs after the discovery's own.
  set(properties "FIXTURES_REQUIRED [==[${fixtures}]==]")
  if(ARG_LOCKS)
    string(APPEND properties " RESOURCE_LOCK [==[${ARG_LOCKS}]==]")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
  file(WRITE ${script} "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  # What the suite's check expects of every test labelled with this folder.
  string(REPLACE ";" "," fixtures_csv "${fixtures}")
  string(REPLACE ";" "," locks_csv "${ARG_LOCKS}")
  set_property(GLOBAL APPEND PROPERTY MAVO_TEST_FOLDERS "${folder}:${fixtures_csv}:${locks_csv}")
endfunction()

# The test server keeps its data in memory when it can: creating each test's tables on disk
# costs seconds, in tmpfs milliseconds. One folder per build tree.
string(MD5 _mavo_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_mavo_build_hash}" 0 10 _mavo_build_hash)
if(IS_DIRECTORY /dev/shm)
  set(MAVOPDV_TEST_DB_DIR /dev/shm/mavopdv-test-${_mavo_build_hash})
else()
  set(MAVOPDV_TEST_DB_DIR ${CMAKE_BINARY_DIR}/testdb)
endif()
# The three-node cluster of the replicated-server test, beside it.
if(IS_DIRECTORY /dev/shm)
  set(MAVOPDV_GALERA_DIR /dev/shm/mavopdv-galera-${_mavo_build_hash})
else()
  set(MAVOPDV_GALERA_DIR ${CMAKE_BINARY_DIR}/galera)
endif()
