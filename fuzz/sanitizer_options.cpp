// Built into the sanitized service only: the options a run gets when its environment says nothing
// (ASAN_OPTIONS and UBSAN_OPTIONS still override them one by one). Stop at the first report and
// write it to a file under the build, where the sanitized tests' last check looks for it.

#ifndef NABRU_SANITIZER_LOG
#error "NABRU_SANITIZER_LOG names where reports go"
#endif

extern "C" const char* __asan_default_options()
{
    return "halt_on_error=1:check_initialization_order=1:log_path=\"" NABRU_SANITIZER_LOG "\"";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:log_path=\"" NABRU_SANITIZER_LOG "\"";
}
