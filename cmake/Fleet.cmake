# Helpers shared by every folder of the project.

# fleet_add_subdirs(): add every direct sub-folder that has a CMakeLists.txt.
function(fleet_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# fleet_glob_sources(<out-var> <dir>...): the .cpp/.c files under the folders.
function(fleet_glob_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# fleet_shared_library(<name> EXPORT_MACRO <define> SOURCES <files...>)
# A shared library with hidden visibility, -Bsymbolic-functions (its own calls
# bind to its own functions even when another library exports the same names;
# data stays interposable, so a program's copy-relocated singleton and the
# library's are one object) and a
# <NAME>_BUILDING define that its export header turns into default visibility.
function(fleet_shared_library name)
  cmake_parse_arguments(FSL "" "" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${FSL_SOURCES})
  string(TOUPPER ${name} upper)
  target_compile_definitions(${name} PRIVATE ${upper}_BUILDING=1)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions ${FLEET_NO_UNDEFINED})
endfunction()

# fleet_label_target(<target> <label>...): the target builds the tests of
# these ctest labels; the target `tests_<label>` builds every such target
# (made in tests/CMakeLists.txt), so a stage builds only what it runs.
function(fleet_label_target target)
  foreach(label ${ARGN})
    set_property(GLOBAL APPEND PROPERTY FLEET_LABEL_TARGETS_${label} ${target})
    set_property(GLOBAL APPEND PROPERTY FLEET_LABELS ${label})
  endforeach()
endfunction()

# fleet_label_directory(<label>...): every test of this folder carries the
# labels besides its own (through the folder's LABELS property: a discovered
# test takes a single label of its own), and `tests_<label>` builds every test
# program that fleet_gtest makes here after this call.
function(fleet_label_directory)
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY FLEET_FOLDER_LABELS ${ARGN})
endfunction()

# fleet_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL])
# A GoogleTest program; each test becomes one ctest entry, found at test time.
# Tests run on Qt's offscreen platform (ctest sets it for their runs, and
# tests/common/OffscreenDefault.cpp chooses it in every program that has no
# display, also for the discovery run) and see the source tree as the
# compile-time string FLEET_SOURCE_DIR. LABELS: ctest labels of its tests
# ("threaded": the suites the ThreadSanitizer stage runs); the labels of the
# folder (fleet_label_directory) are its labels as well. SERIAL: its tests
# run alone (they load the machine, which would make others' timing vary).
function(fleet_gtest name)
  cmake_parse_arguments(FGT "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${FGT_SOURCES} ${CMAKE_SOURCE_DIR}/tests/common/OffscreenDefault.cpp)
  if(FLEET_SANITIZE OR FLEET_TSAN)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/SanitizerSuppressions.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${FGT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The source tree, for fixtures that tests read (language fragments, samples),
  # and for the headers tests share (tests/common/).
  target_compile_definitions(${name} PRIVATE FLEET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  if(FGT_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(FGT_LABELS)
    list(APPEND props LABELS "${FGT_LABELS}")
    fleet_label_target(${name} ${FGT_LABELS})
  endif()
  get_directory_property(folder_labels FLEET_FOLDER_LABELS)
  if(folder_labels)
    fleet_label_target(${name} ${folder_labels})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# fleet_fuzz_program(<target>): <target> is a libFuzzer program (clang): its
# own sources get the fuzzer's coverage, it links libFuzzer and the address
# and undefined-behaviour sanitizers, and target fuzz_programs builds it.
function(fleet_fuzz_program name)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY FLEET_FUZZ_PROGRAMS ${name})
endfunction()

# fleet_libfuzzer(<name> OPTION <option> LIB <target> SOURCES <files...>)
# A libFuzzer program (clang only) over <target>, which is built with the
# fuzzer's coverage. The option makes the tree an ASan/UBSan tree (top-level
# CMakeLists.txt), so the programs and tests that link <target> carry the
# runtimes it calls.
function(fleet_libfuzzer name)
  cmake_parse_arguments(FLF "" "OPTION;LIB" "SOURCES" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "${FLF_OPTION} needs clang (libFuzzer)")
  endif()
  target_compile_options(${FLF_LIB} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(${name} ${FLF_SOURCES})
  target_link_libraries(${name} PRIVATE ${FLF_LIB})
  fleet_fuzz_program(${name})
endfunction()

# fleet_fuzz_replay(<name> SOURCES <files...> LIBS <targets...> TEST <ctest name>
#                   CORPUS <folder> [RUNS <n>])
# The replay of a fuzz target (the sources define LLVMFuzzerTestOneInput):
# program <name> with the shared driver tests/common/fuzz_replay.cpp, and the
# ctest TEST (label "fuzz") that replays every file of CORPUS, then RUNS
# mutated inputs (default 100000) from a fixed seed. Any compiler; the
# libFuzzer programs of the same sources are the clang options of each folder.
function(fleet_fuzz_replay name)
  cmake_parse_arguments(FFR "" "TEST;CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT FFR_RUNS)
    set(FFR_RUNS 100000)
  endif()
  add_executable(${name} ${FFR_SOURCES} ${CMAKE_SOURCE_DIR}/tests/common/fuzz_replay.cpp)
  target_link_libraries(${name} PRIVATE ${FFR_LIBS})
  add_test(NAME ${FFR_TEST} COMMAND ${name} --runs ${FFR_RUNS} ${FFR_CORPUS})
  set_tests_properties(${FFR_TEST} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()

# fleet_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(fleet_benchmark name)
  cmake_parse_arguments(FBM "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${FBM_SOURCES})
  target_link_libraries(${name} PRIVATE ${FBM_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

find_package(Threads REQUIRED)
