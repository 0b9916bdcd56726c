// COM resources owned as this adapter's handles are (Win32Handles.h): a pointer that holds one
// reference to an interface, and a scope that initialises COM on the thread and uninitialises
// it when it ends.
#pragma once

#include <objbase.h>

#include <utility>

namespace vc::win32 {

template <typename T> class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller holds.
    explicit ComPtr(T* owned) : p_(owned) {}
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Where a call that hands out a reference puts it; the one held before is released first.
    T** put() {
        reset();
        return &p_;
    }
    // The same, for the calls that take a void** (QueryInterface, CoCreateInstance).
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // Hands the reference over to the caller.
    T* release() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// COM on this thread for the life of the scope. A thread that had it already, in this model,
// keeps it (S_FALSE counts as ours to undo, as COM counts it); one that had the other model
// is left as it was.
class ComScope {
public:
    explicit ComScope(DWORD model) : result_(::CoInitializeEx(nullptr, model)) {}
    ~ComScope() {
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

} // namespace vc::win32
