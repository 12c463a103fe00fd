# Compile settings shared by every target of the project: link pellorin_settings.
add_library(pellorin_settings INTERFACE)

target_compile_features(pellorin_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

# Strict warnings for every target (libraries, programs, tests, benchmarks, fuzz targets);
# GCC 12 and clang 14 both know each of them.
target_compile_options(pellorin_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-qual)

# The program's version, set once by project(VERSION): code includes "ProgramVersion.h".
configure_file(${PROJECT_SOURCE_DIR}/cmake/ProgramVersion.h.in ${PROJECT_BINARY_DIR}/generated/ProgramVersion.h @ONLY)
target_include_directories(pellorin_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)

# Qt strings: no silent conversions between bytes and text. Our texts are GBK bytes,
# so every crossing between QString and bytes must say which encoding it means.
target_compile_definitions(pellorin_settings INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS
)

# Fuzz builds: every library is instrumented for libFuzzer and checked by AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets add libFuzzer's main (pellorin_add_fuzzer).
if(PELLORIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PELLORIN_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(PELLORIN_SANITIZE)
        message(FATAL_ERROR "PELLORIN_FUZZ brings its own sanitizers: leave PELLORIN_SANITIZE empty")
    endif()
    target_compile_options(pellorin_settings INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(pellorin_settings INTERFACE -fsanitize=address,undefined)
endif()

# Sanitizer builds: -DPELLORIN_SANITIZE=address,undefined or =thread. Every report ends the
# program with an error (no recovery), so a test with a report fails. The tests' sanitizer
# options are built into them (tests/support/SanitizerDefaults.cpp).
set(PELLORIN_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")
if(PELLORIN_SANITIZE)
    set(sanitizers ${PELLORIN_SANITIZE})
    if(PELLORIN_SANITIZE MATCHES "undefined")
        # Not part of "undefined" with GCC: a huge double turned into an int (a typed interval) is just as undefined.
        string(APPEND sanitizers ",float-cast-overflow")
    endif()
    target_compile_options(pellorin_settings INTERFACE
        -fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(pellorin_settings INTERFACE -fsanitize=${sanitizers})
    # -O1 and line tables only: what the sanitizers need for their checks and for a report's
    # file and line, at half the compile time of -O2 -g (these builds exist to be run, not
    # stepped through in a debugger). Later on the command line than the build type's flags.
    target_compile_options(pellorin_settings INTERFACE -O1 -g1)
    # GCC's may-be-uninitialized analysis reports libstdc++'s own <regex> and std::function
    # under sanitizer instrumentation; the plain build keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(pellorin_settings INTERFACE -Wno-maybe-uninitialized)
    endif()
endif()
