# Helpers shared by every target: warnings as errors, sanitizers, one library per module.

# g++ 12's -Wstringop-overflow and -Wrestrict misfire inside the standard library at -O2 and above
# (vector::insert of bytes, string concatenation), so they stay warnings off the error list.
function(bw_warnings target)
  if(BW_FUZZ)
    # The fuzz build uses clang, whose warnings differ from g++'s; the other builds keep them errors.
    target_compile_options(${target} PRIVATE -Wall -Wno-unused-parameter)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    -Wno-missing-field-initializers -Wno-stringop-overflow -Wno-restrict)
endfunction()

if(BW_FUZZ)
  # clang 14 cannot emit the function-type check next to coverage counters in coroutine frames
  # ("Cannot represent a difference across sections"): that one check is left out of the fuzz build.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(BW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every program of the sanitizer build carries the runtime's default options (see cmake/SanitizerDefaults.cpp).
function(bw_sanitizer_defaults target)
  if(BW_SANITIZE)
    set(src ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
    target_sources(${target} PRIVATE ${src})
    set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# bw_module(<name> [FLAT] [DEPS targets...]) makes bw_<name> from every .cpp under the current folder
# (FLAT: only the folder's own files, for a folder whose subfolders are libraries of their own).
function(bw_module name)
  cmake_parse_arguments(M "FLAT" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(M_FLAT)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(srcs)
    add_library(bw_${name} STATIC ${srcs})
    # Compiled in batches of eight files, as the test programs are (see bw_test): a module's files include
    # nearly the same headers, and a clean build (CI's) spent most of its time compiling them again per file.
    # Helpers of one file's anonymous namespace meet those of its batch: give them names of their own.
    set_target_properties(bw_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(NOT BW_FUZZ)
      target_compile_options(bw_${name} PRIVATE -Wno-subobject-linkage)  # as for the test programs
    endif()
    target_include_directories(bw_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(bw_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
    bw_warnings(bw_${name})
  else()
    add_library(bw_${name} INTERFACE)
    target_include_directories(bw_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(bw_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# bw_test(<dir> LIBS ...) makes test_<dir> from tests/<dir>/*.cpp and registers it with CTest
# (a nested dir such as game/core gives test_game_core).
function(bw_test dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name ${dir})
  add_executable(test_${name} ${srcs})
  bw_sanitizer_defaults(test_${name})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(test_${name} PRIVATE BW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  bw_warnings(test_${name})
  # A test program compiles as a few large files (CMake's unity build), eight sources each: its files include and
  # instantiate nearly the same headers, and one by one they did that work again in every file, most of the
  # build's time. Helpers of a test file's anonymous namespace therefore meet those of the files batched with
  # it: give them names of their own, or list the file in tests/CMakeLists.txt as built alone.
  set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(NOT BW_FUZZ)
    # A fixture of one file's anonymous namespace is its own either way; g++ warns only because the file is
    # included into the batch instead of compiled as the main file.
    target_compile_options(test_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "BW_CONTENT=${PROJECT_SOURCE_DIR}/content")
endfunction()

# bw_bench(<name> LIBS ...) makes bench_<name> from bench/<name>.cpp.
function(bw_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    return()
  endif()
  add_executable(bench_${name} ${name}.cpp)
  bw_sanitizer_defaults(bench_${name})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_${name} PRIVATE BW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  bw_warnings(bench_${name})
endfunction()
