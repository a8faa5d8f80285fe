# Shared build settings and helpers.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  # Libraries from outside come in as imported targets, whose headers are system headers.
  if(QUALTRO_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(QUALTRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUALTRO_FUZZ)
  # Coverage feedback from the libraries too, not only from each fuzzer's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Tests run under Wine through the project's wrapper, with a prefix inside this build folder.
  set(QUALTRO_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
endif()

# Platform code comes in pairs of files: Name_Win32.cpp builds on Windows, Name_Posix.cpp
# elsewhere. Drops the other platform's files from the list in <var>.
function(qualtro_platform_sources var)
  set(_list ${${var}})
  if(WIN32)
    list(FILTER _list EXCLUDE REGEX "_Posix\\.cpp$")
  else()
    list(FILTER _list EXCLUDE REGEX "_Win32\\.cpp$")
  endif()
  set(${var} ${_list} PARENT_SCOPE)
endfunction()

# Every library target gets the repository root on its include path, so headers are
# included as "QualtroUtils/UtilsString.h", "Qualtro3D/3DEngine.h" and so on.
function(qualtro_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PUBLIC QUALTRO_SCRAMBLE_KEY=${QUALTRO_SCRAMBLE_KEY})
  if(Q_LIBS)
    target_link_libraries(${name} PUBLIC ${Q_LIBS})
  endif()
endfunction()

if(QUALTRO_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUALTRO_BENCH)
  find_package(benchmark REQUIRED)
endif()

# One test executable = one ctest entry (each Wine start is costly).
function(qualtro_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUALTRO_TESTS)
    return()
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUALTRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUALTRO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# Benchmarks are built with the tests but run only by tools/bench.sh.
function(qualtro_benchmark name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUALTRO_BENCH)
    return()
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# libFuzzer targets: built only in the fuzz preset.
function(qualtro_fuzzer name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUALTRO_FUZZ)
    return()
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${Q_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUALTRO_FUZZERS ${name})
endfunction()
