# Shared build settings and the helpers that turn a folder into a layer, a test
# executable or a benchmark, so that adding a source file never means editing CMake.

add_library(dlv_warnings INTERFACE)
target_compile_options(dlv_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                              -Wold-style-cast -Wcast-align -Wnull-dereference
                                              # aggregates with defaulted members are written partially on purpose
                                              -Wno-missing-field-initializers)
if(DLV_WERROR)
  target_compile_options(dlv_warnings INTERFACE -Werror)
  # GCC 12's optimiser reports restrict and null-dereference faults that are not there (inside
  # std::string and asio); optimised builds keep them as warnings.
  target_compile_options(dlv_warnings INTERFACE
                         $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-error=restrict -Wno-error=null-dereference>)
endif()
if(DLV_FUZZ)
  # Every layer gets the coverage feedback the fuzzers steer by; the targets add the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(DLV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The server, the desktop host and the benchmarks allocate through jemalloc where it is found: a
# read builds and frees many small texts and rows, and glibc's allocator took about a tenth of the
# client's reading of an answer. Without it they use glibc's allocator. Sanitized builds keep the
# sanitizers' allocator.
add_library(dlv_allocator INTERFACE)
if(DLV_JEMALLOC AND NOT DLV_SANITIZE AND NOT DLV_FUZZ)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(JEMALLOC QUIET IMPORTED_TARGET jemalloc)
  endif()
  if(JEMALLOC_FOUND)
    target_link_libraries(dlv_allocator INTERFACE PkgConfig::JEMALLOC)
    message(STATUS "jemalloc ${JEMALLOC_VERSION}: the server, the host and the benchmarks use it")
  else()
    message(STATUS "jemalloc not found: the server, the host and the benchmarks use glibc's allocator")
  endif()
endif()

# dlv_layer(NAME [SHARED] DEPS a b c): every .cpp below src/NAME/ becomes library dlv_NAME.
function(dlv_layer name)
  cmake_parse_arguments(L "SHARED" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    message(STATUS "layer ${name}: no sources yet")
    return()
  endif()
  if(L_SHARED)
    add_library(dlv_${name} SHARED ${sources})
  else()
    add_library(dlv_${name} STATIC ${sources})
  endif()
  target_include_directories(dlv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(dlv_${name} PUBLIC ${L_DEPS} PRIVATE dlv_warnings ${L_PRIVATE_DEPS})
endfunction()

# Every test runs with the offscreen Qt platform.
set(DLV_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# dlv_tests(NAME DEPS ...): every *_test.cpp in tests/NAME/ goes into one executable NAME_tests.
function(dlv_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources} ${CMAKE_SOURCE_DIR}/tests/sanitizer_suppressions.cpp)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main dlv_warnings)
  # Tests read from the source tree and the shared folder and write only below their build tree.
  target_compile_definitions(${name}_tests PRIVATE DLV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                   DLV_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
                                                   DLV_SHARED_DIR="${DLV_SHARED_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${DLV_TEST_ENVIRONMENT}")
endfunction()
