# pellorin_add_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One library per folder under src/; headers are included as "folder/Header.h".
function(pellorin_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC pellorin_settings ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# pellorin_add_test(NAME SOURCES ... DEPS ... [QT_CORE_MAIN | QT_WIDGETS_MAIN] [ENVIRONMENT ...])
# One test executable per file; every GoogleTest case becomes a ctest test. Tests never
# need a display: Qt runs them on its offscreen platform. Nor do they take the machine's proxy
# (tests/support/NoProxy.cpp). QT_CORE_MAIN and QT_WIDGETS_MAIN
# give the tests a QCoreApplication or a QApplication, for event loops and widgets.
function(pellorin_add_test name)
    cmake_parse_arguments(ARG "QT_CORE_MAIN;QT_WIDGETS_MAIN" "" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
    if(ARG_QT_WIDGETS_MAIN)
        set(test_main pellorin_test_main_widgets)
    elseif(ARG_QT_CORE_MAIN)
        set(test_main pellorin_test_main_core)
    else()
        set(test_main GTest::gtest_main)
    endif()
    if(PELLORIN_SANITIZE)
        list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
    endif()
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/NoProxy.cpp)
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE PELLORIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    target_link_libraries(${name} PRIVATE pellorin_settings ${ARG_DEPS} GTest::gtest ${test_main} GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        # The default rank history of the programs a test starts lies in the build folder, never in the user's.
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${PROJECT_BINARY_DIR}/tests/data-home;${ARG_ENVIRONMENT}"
        TEST_PREFIX "${name}.")
endfunction()

# pellorin_add_benchmark(NAME SOURCES ... DEPS ... [QT_MAIN])
# QT_MAIN runs the benchmarks inside a QApplication, for event loops and widgets.
function(pellorin_add_benchmark name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;DEPS" ${ARGN})
    if(ARG_QT_MAIN)
        list(APPEND ARG_DEPS pellorin_bench_main)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    target_link_libraries(${name} PRIVATE pellorin_settings ${ARG_DEPS} benchmark::benchmark)
endfunction()

# pellorin_add_fuzzer(NAME SOURCES ... DEPS ...)
# A libFuzzer target (PELLORIN_FUZZ builds only), built into fuzz/ of the build folder and
# added to the target "fuzzers". Its seed inputs live in fuzz/corpus/NAME/; scripts/run-fuzzers.sh
# runs every target it finds there.
function(pellorin_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
    target_link_libraries(${name} PRIVATE pellorin_settings ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
        message(FATAL_ERROR "fuzz target ${name} has no seed corpus in fuzz/corpus/${name}/")
    endif()
    add_dependencies(fuzzers ${name})
endfunction()
