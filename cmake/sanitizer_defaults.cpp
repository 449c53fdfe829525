// Default options of the sanitizers for every program of a sanitizer build
// (an environment variable of the same name still adds to them).
//
// Leaks: fontconfig and the Qt libraries keep font and style caches until the
// process ends; those blocks are reported as leaks at exit and are the only
// ones suppressed.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

}  // extern "C"
