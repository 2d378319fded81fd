// Linked into every test program of a sanitized build. The options are compiled in so that they hold wherever the
// program runs: under ctest, at test discovery during the build, and by hand.

extern "C" {

// intercept_tls_get_addr=0: the sanitizer's record of dynamic TLS goes wrong for libjpeg's thread-local block
// (loaded with Qt's JPEG plugin when a PDF embeds a picture), and the leak check's tracer then crashes reading it at
// exit. Dynamic TLS blocks are heap blocks reachable from the thread's own TLS, so the leak check still sees them.
const char *__asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0";
}

const char *__lsan_default_options()
{
    return "suppressions=" QUORLIN_LSAN_SUPPRESSIONS;
}

// Undefined behaviour fails the test instead of scrolling past in its output.
const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

} // extern "C"
