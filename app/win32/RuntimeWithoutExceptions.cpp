// vctool.exe is built without C++ exceptions (see vc_windows_program in cmake/Defaults.cmake):
// nothing in it catches one, so every throw would end the process through std::terminate
// anyway. The few places where the statically linked C++ runtime would still throw (out of
// memory, a length past max_size(), an empty std::function called) end it here directly, and
// the program carries neither the unwinder nor the exception classes, their strings and
// the thread library that they pull in (about 180 KB of a 409 KB program built with -Os and LTO).
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void fail() {
    std::abort();
}

void* allocate(std::size_t size) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

} // namespace

// The replaceable allocation functions: the standard ones throw std::bad_alloc.
void* operator new(std::size_t size) {
    if (void* p = allocate(size))
        return p;
    fail();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

// What an uncaught exception would run. The default prints the exception's demangled type to a
// console that a windowed program does not have, and brings the demangler and printf along.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    fail();
}
} // namespace __gnu_cxx

// The library's throw helpers, which its headers call out of line; the whole set, so that none
// of them brings the library's own definitions back.
namespace std {
void __throw_bad_exception() {
    fail();
}
void __throw_bad_alloc() {
    fail();
}
void __throw_bad_array_new_length() {
    fail();
}
void __throw_bad_cast() {
    fail();
}
void __throw_bad_typeid() {
    fail();
}
void __throw_logic_error(const char*) {
    fail();
}
void __throw_domain_error(const char*) {
    fail();
}
void __throw_invalid_argument(const char*) {
    fail();
}
void __throw_length_error(const char*) {
    fail();
}
void __throw_out_of_range(const char*) {
    fail();
}
void __throw_out_of_range_fmt(const char*, ...) {
    fail();
}
void __throw_runtime_error(const char*) {
    fail();
}
void __throw_range_error(const char*) {
    fail();
}
void __throw_overflow_error(const char*) {
    fail();
}
void __throw_underflow_error(const char*) {
    fail();
}
void __throw_ios_failure(const char*) {
    fail();
}
void __throw_ios_failure(const char*, int) {
    fail();
}
void __throw_system_error(int) {
    fail();
}
void __throw_future_error(int) {
    fail();
}
void __throw_bad_function_call() {
    fail();
}
} // namespace std
