// Owning wrappers for the Windows handles this adapter and its tests open themselves.
// Handles that cross the ServiceApi port belong to the caller, who closes them through the port.
#pragma once

#include "platform/win32/WinApi.h"

#include <utility>

namespace vc::win32 {

// Owns one handle and closes it through Traits::close when destroyed, reset or overwritten by a
// move. Traits supplies the handle type, the test for "holds a handle" and the close call. Copying
// is deleted, so each handle has one owner; a moved-from wrapper holds Value{} and closes nothing.
template <typename Traits> class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() = default;
    explicit UniqueHandle(Value value) : value_(value) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(std::exchange(other.value_, Value{})) {}
    // The old handle is closed by reset before this wrapper takes over the other's value.
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.value_, Value{}));
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Value get() const { return value_; }
    // Goes through Traits::valid, so a kernel wrapper holding INVALID_HANDLE_VALUE tests false.
    explicit operator bool() const { return Traits::valid(value_); }
    // Gives up ownership without closing; the caller must close the returned handle.
    Value release() { return std::exchange(value_, Value{}); }
    // Closes only a value that Traits::valid accepts, so empty or failed handles never reach
    // close. The new value is stored without any check.
    void reset(Value value = Value{}) {
        if (Traits::valid(value_))
            Traits::close(value_);
        value_ = value;
    }

private:
    Value value_{};
};

struct ScHandleTraits {
    using Value = SC_HANDLE;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::CloseServiceHandle(v); }
};

struct RegKeyTraits {
    using Value = HKEY;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::RegCloseKey(v); }
};

struct KernelHandleTraits {
    using Value = HANDLE;
    // Kernel calls report failure either as null or as INVALID_HANDLE_VALUE, so neither counts as
    // a handle to close.
    static bool valid(Value v) { return v != nullptr && v != INVALID_HANDLE_VALUE; }
    static void close(Value v) { ::CloseHandle(v); }
};

using UniqueScHandle = UniqueHandle<ScHandleTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;

} // namespace vc::win32
