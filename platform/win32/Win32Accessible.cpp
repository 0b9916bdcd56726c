// The MSAA provider: serves the client object on WM_GETOBJECT, raises the WinEvents of the model's
// changes, and marks the live regions.
#include "platform/win32/Win32Accessible.h"

#include "platform/win32/ComPtr.h"
#include "platform/win32/SystemLibrary.h"
#include "platform/win32/Win32AccessibleObject.h"

#include <optional>
#include <utility>
#include <vector>

namespace vc::win32 {

namespace {

// The class and property ids, defined here: oleacc's are in no import library that is linked.
constexpr GUID kClsidAccPropServices{
    0xB5F8350B, 0x0548, 0x48B1, {0xA6, 0xEE, 0x88, 0xBD, 0x00, 0xB4, 0xA5, 0xE7}};
constexpr GUID kIidAccPropServices{
    0x6E26E776, 0x04F0, 0x495D, {0x80, 0xE4, 0x33, 0x30, 0x35, 0x2E, 0x31, 0x69}};
// UI Automation's LiveSetting, set as an annotation: Narrator reads such an element's changes
// out unasked. Windows 8 and later know it; older ones ignore it.
constexpr GUID kLiveSettingProperty{
    0xC12BCD8E, 0x2A8E, 0x4950, {0x8A, 0xE7, 0x36, 0x25, 0x11, 0x1D, 0x58, 0xEB}};
constexpr LONG kLivePolite = 1;
// EVENT_OBJECT_LIVEREGIONCHANGED, which the Windows 7 headers this builds against leave out.
constexpr DWORD kEventLiveRegionChanged = 0x8019;

// The functions of oleacc and oleaut32, which only a reader's visit needs: loaded on the first.
struct ComLibraries {
    using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using AccessibleObjectFromWindowFn = AccessibleSite::AccessibleObjectFromWindowFn;
    using SysAllocStringLenFn = AccessibleSite::SysAllocStringLenFn;

    SystemLibrary oleacc, oleaut32;
    LresultFromObjectFn lresultFromObject = nullptr;
    AccessibleObjectFromWindowFn accessibleObjectFromWindow = nullptr;
    SysAllocStringLenFn sysAllocStringLen = nullptr;

    bool load() {
        oleacc = SystemLibrary(L"oleacc.dll");
        oleaut32 = SystemLibrary(L"oleaut32.dll");
        lresultFromObject = oleacc.function<LresultFromObjectFn>("LresultFromObject");
        accessibleObjectFromWindow =
            oleacc.function<AccessibleObjectFromWindowFn>("AccessibleObjectFromWindow");
        sysAllocStringLen = oleaut32.function<SysAllocStringLenFn>("SysAllocStringLen");
        // Without these two nothing can be served; the parent is optional.
        return lresultFromObject && sysAllocStringLen;
    }
};

} // namespace

struct Win32Accessible::Impl {
    ComLibraries com;
    AccessibleSite site;
    bool loadTried = false;
    bool loaded = false;
    // The window's thread serves the object: a single-threaded apartment, which a reader's
    // calls reach through the message loop, like every other message of the window.
    std::optional<ComScope> apartment;
    ComPtr<ClientAccessible> object;      // one reference held while connected
    ComPtr<IAccPropServices> annotations; // held while live regions are marked
    std::vector<DWORD> liveChildren;      // the child ids marked

    Impl(HWND w, AccessibleForm& m, AccessibleForm::BoxOf b) : site{w, m, std::move(b)} {}

    bool ensureLoaded();
    void markLiveRegions();
    void disconnect();
};

bool Win32Accessible::Impl::ensureLoaded() {
    if (loadTried)
        return loaded;
    loadTried = true;
    if (!com.load())
        return false;
    site.accessibleObjectFromWindow = com.accessibleObjectFromWindow;
    site.sysAllocStringLen = com.sysAllocStringLen;
    apartment.emplace(COINIT_APARTMENTTHREADED);
    object = ComPtr<ClientAccessible>(newClientAccessible(site));
    markLiveRegions();
    loaded = true;
    return true;
}

void Win32Accessible::Impl::markLiveRegions() {
    ComPtr<IAccPropServices> services;
    if (FAILED(::CoCreateInstance(kClsidAccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  kIidAccPropServices, services.putVoid())) ||
        !services)
        return; // too old a Windows, or Wine: the status is still named, just not read unasked
    for (std::size_t i = 0; i < site.model.count(); ++i) {
        if (!site.model.element(i).live)
            continue;
        VARIANT polite;
        polite.vt = VT_I4;
        polite.lVal = kLivePolite;
        const DWORD child = static_cast<DWORD>(i + 1);
        if (SUCCEEDED(services->SetHwndProp(site.window, static_cast<DWORD>(OBJID_CLIENT), child,
                                            kLiveSettingProperty, polite)))
            liveChildren.push_back(child);
    }
    annotations = std::move(services);
}

void Win32Accessible::Impl::disconnect() {
    if (annotations) {
        for (const DWORD child : liveChildren)
            annotations->ClearHwndProps(site.window, static_cast<DWORD>(OBJID_CLIENT), child,
                                        &kLiveSettingProperty, 1);
        liveChildren.clear();
        annotations.reset();
    }
    if (object) {
        object->detach();
        // Readers in other processes hold proxies: cut them off rather than leave them calling a
        // window that is gone.
        ::CoDisconnectObject(static_cast<IAccessible*>(object.get()), 0);
        object.reset();
    }
    apartment.reset();
    loaded = false; // and no new object is handed out
}

Win32Accessible::Win32Accessible(HWND window, AccessibleForm& model, AccessibleForm::BoxOf boxOf)
    : impl_(std::make_unique<Impl>(window, model, std::move(boxOf))) {}

Win32Accessible::~Win32Accessible() {
    impl_->disconnect();
}

std::optional<LRESULT> Win32Accessible::getObject(WPARAM wParam, LPARAM lParam) {
    // Compared as a DWORD: on 64-bit Windows lParam may come sign-extended or not.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT)
        return std::nullopt;
    if (!impl_->ensureLoaded())
        return std::nullopt;
    return impl_->com.lresultFromObject(kIidAccessible, wParam,
                                        static_cast<IAccessible*>(impl_->object.get()));
}

void Win32Accessible::announce(ControlId control) {
    tell(impl_->site.model.changesOf(control));
}

void Win32Accessible::announceAll() {
    tell(impl_->site.model.changesOfAll());
}

void Win32Accessible::tell(const std::vector<AccessibleEvent>& changes) {
    for (const AccessibleEvent& e : changes) {
        const LONG child = static_cast<LONG>(e.index + 1);
        switch (e.kind) {
        case AccessibleEvent::Kind::NameChanged:
            ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, impl_->site.window, OBJID_CLIENT, child);
            if (impl_->site.model.element(e.index).live)
                ::NotifyWinEvent(kEventLiveRegionChanged, impl_->site.window, OBJID_CLIENT, child);
            break;
        case AccessibleEvent::Kind::DescriptionChanged:
            ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, impl_->site.window, OBJID_CLIENT,
                             child);
            break;
        case AccessibleEvent::Kind::EnabledChanged:
        case AccessibleEvent::Kind::BlockedChanged:
            ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, impl_->site.window, OBJID_CLIENT, child);
            break;
        }
    }
}

void Win32Accessible::laidOut() {
    ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, impl_->site.window, OBJID_CLIENT, CHILDID_SELF);
    for (std::size_t i = 0; i < impl_->site.model.count(); ++i)
        ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, impl_->site.window, OBJID_CLIENT,
                         static_cast<LONG>(i + 1));
}

void Win32Accessible::disconnect() {
    impl_->disconnect();
}

} // namespace vc::win32
