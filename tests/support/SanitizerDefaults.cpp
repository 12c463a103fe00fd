// The options of the sanitizer builds' tests, built into every test executable so that a test
// run by hand behaves as under ctest. An environment variable (ASAN_OPTIONS, ...) still wins.
// Every report is an error: the code is built with -fno-sanitize-recover, and ThreadSanitizer
// ends with exit code 66 after a report.

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

const char* __tsan_default_options()
{
    return "second_deadlock_stack=1";
}

// LeakSanitizer: memory that third-party libraries keep for the process's life. Only such
// entries belong here, each with the library and the reason; none of the project's code.
const char* __lsan_default_suppressions()
{
    return "";
}

} // extern "C"
