#include "platform/win32/Win32Accessible.h"

#include "platform/win32/SystemLibrary.h"
#include "platform/win32/Win32GdiHandles.h"

#include <oleacc.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace vc::win32 {

namespace {

// The interface and class ids, defined here: oleacc's are in no import library that is linked,
// and MinGW's liboleacc.a would hand over a code thunk for IID_IAccessible instead of the GUID.
constexpr GUID kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidAccessible{
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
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

constexpr char16_t kPressAction[] = u"Press";

// What answers once the window has gone.
constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

bool sameGuid(REFIID a, const GUID& b) {
    return ::IsEqualGUID(a, b) != FALSE;
}

LONG roleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::PushButton:
        return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::Graphic:
        return ROLE_SYSTEM_GRAPHIC;
    case AccessibleRole::StaticText:
        break;
    }
    return ROLE_SYSTEM_STATICTEXT;
}

void setEmpty(VARIANT* v) {
    v->vt = VT_EMPTY;
}

void setChild(VARIANT* v, LONG child) {
    v->vt = VT_I4;
    v->lVal = child;
}

// The functions of oleacc and oleaut32, which only a reader's visit needs: loaded on the first.
struct ComLibraries {
    using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using AccessibleObjectFromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);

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

class ClientAccessible;

} // namespace

struct Win32Accessible::Impl {
    HWND window;
    AccessibleForm& model;
    AccessibleForm::BoxOf boxOf;
    ComLibraries com;
    bool loadTried = false;
    bool loaded = false;
    bool comInitialised = false;
    ClientAccessible* object = nullptr;      // one reference held while connected
    IAccPropServices* annotations = nullptr; // held while live regions are marked
    std::vector<DWORD> liveChildren;         // the child ids marked

    Impl(HWND w, AccessibleForm& m, AccessibleForm::BoxOf b)
        : window(w), model(m), boxOf(std::move(b)) {}

    bool ensureLoaded();
    void markLiveRegions();
    void disconnect();

    BSTR text(const std::u16string& s) const {
        return com.sysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()),
                                     static_cast<UINT>(s.size()));
    }
    // The model's element for a child id of 1 or more.
    std::optional<std::size_t> index(const VARIANT& child) const {
        if (child.vt != VT_I4 || child.lVal < 1 ||
            static_cast<std::size_t>(child.lVal) > model.count())
            return std::nullopt;
        return static_cast<std::size_t>(child.lVal - 1);
    }
    static bool isSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    // A box of the client area on the screen.
    RECT toScreen(PixelBox box) const {
        RECT r{box.left, box.top, box.right, box.bottom};
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

namespace {

// The client area's IAccessible. Its children are simple elements, addressed by child id.
class ClientAccessible final : public IAccessible {
public:
    explicit ClientAccessible(Win32Accessible::Impl* site) : site_(site) {}
    void detach() { site_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (sameGuid(riid, kIidUnknown) || sameGuid(riid, kIidDispatch) ||
            sameGuid(riid, kIidAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: no type information; clients call IAccessible directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: the tree.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!site_)
            return kGone;
        if (!site_->com.accessibleObjectFromWindow)
            return S_FALSE;
        // The window's own object, which the system makes.
        return site_->com.accessibleObjectFromWindow(site_->window,
                                                     static_cast<DWORD>(OBJID_WINDOW), kIidDispatch,
                                                     reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        if (!site_)
            return kGone;
        *count = static_cast<LONG>(site_->model.count());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!site_)
            return kGone;
        if (isSelfOrChild(child))
            return S_FALSE; // simple elements have no object of their own
        return E_INVALIDARG;
    }

    // IAccessible: what an element is.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return textOf(child, name, [](Win32Accessible::Impl& s, const AccessibleElement* e) {
            return e ? e->name : s.model.name();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return textOf(child, description, [](Win32Accessible::Impl&, const AccessibleElement* e) {
            return e ? e->description : std::u16string();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override { return none(value); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role)
            return E_POINTER;
        setEmpty(role);
        if (!site_)
            return kGone;
        if (isSelf(child)) {
            setChild(role, ROLE_SYSTEM_CLIENT);
            return S_OK;
        }
        const auto i = site_->index(child);
        if (!i)
            return E_INVALIDARG;
        setChild(role, roleOf(site_->model.element(*i).role));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state)
            return E_POINTER;
        setEmpty(state);
        if (!site_)
            return kGone;
        LONG bits = ::IsWindowVisible(site_->window) ? 0 : STATE_SYSTEM_INVISIBLE;
        if (!isSelf(child)) {
            const auto i = site_->index(child);
            if (!i)
                return E_INVALIDARG;
            const AccessibleElement e = site_->model.element(*i);
            if (!e.available)
                bits |= STATE_SYSTEM_UNAVAILABLE;
            if (!e.pressable)
                bits |= STATE_SYSTEM_READONLY;
        }
        setChild(state, bits);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override { return none(help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (topic)
            *topic = 0;
        return none(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
        // The window has no keyboard commands.
        return none(shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus)
            return E_POINTER;
        setEmpty(focus);
        return site_ ? S_FALSE : kGone; // nothing in it takes the keyboard focus
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection)
            return E_POINTER;
        setEmpty(selection);
        return site_ ? S_FALSE : kGone;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return textOf(child, action, [](Win32Accessible::Impl&, const AccessibleElement* e) {
            return e && e->pressable ? std::u16string(kPressAction) : std::u16string();
        });
    }

    // IAccessible: acting and finding.
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override {
        return site_ ? DISP_E_MEMBERNOTFOUND : kGone;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        if (!site_)
            return kGone;
        PixelBox box;
        if (isSelf(child)) {
            RECT client{};
            ::GetClientRect(site_->window, &client);
            box = PixelBox{client.left, client.top, client.right, client.bottom};
        } else {
            const auto i = site_->index(child);
            if (!i)
                return E_INVALIDARG;
            box = site_->boxOf(site_->model.element(*i).control);
        }
        const RECT r = site_->toScreen(box);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (!end)
            return E_POINTER;
        setEmpty(end);
        if (!site_)
            return kGone;
        const std::size_t count = site_->model.count();
        if (isSelf(start)) {
            if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
                if (count == 0)
                    return S_FALSE;
                setChild(end, direction == NAVDIR_FIRSTCHILD ? 1 : static_cast<LONG>(count));
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND; // the client's siblings are the system's to find
        }
        const auto i = site_->index(start);
        if (!i || direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD)
            return E_INVALIDARG;
        std::optional<NavigateDirection> way;
        switch (direction) {
        case NAVDIR_NEXT:
            way = NavigateDirection::Next;
            break;
        case NAVDIR_PREVIOUS:
            way = NavigateDirection::Previous;
            break;
        case NAVDIR_UP:
            way = NavigateDirection::Up;
            break;
        case NAVDIR_DOWN:
            way = NavigateDirection::Down;
            break;
        case NAVDIR_LEFT:
            way = NavigateDirection::Left;
            break;
        case NAVDIR_RIGHT:
            way = NavigateDirection::Right;
            break;
        default:
            return E_INVALIDARG;
        }
        const auto found = site_->model.navigate(*i, *way, site_->boxOf);
        if (!found)
            return S_FALSE;
        setChild(end, static_cast<LONG>(*found + 1));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (!hit)
            return E_POINTER;
        setEmpty(hit);
        if (!site_)
            return kGone;
        POINT p{x, y};
        RECT client{};
        if (!::ScreenToClient(site_->window, &p) || !::GetClientRect(site_->window, &client) ||
            !::PtInRect(&client, p))
            return S_FALSE;
        const auto found = site_->model.elementAt(p.x, p.y, site_->boxOf);
        setChild(hit, found ? static_cast<LONG>(*found + 1) : CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!site_)
            return kGone;
        if (isSelf(child))
            return DISP_E_MEMBERNOTFOUND;
        const auto i = site_->index(child);
        if (!i)
            return E_INVALIDARG;
        // Posted, not run here: the reader's call returns at once, and a command that waits for
        // the service never keeps the reader waiting with it.
        return site_->model.press(*i) == PressResult::Posted ? S_OK : DISP_E_MEMBERNOTFOUND;
    }

    // Settable names and values are long obsolete.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    bool isSelfOrChild(const VARIANT& child) const {
        return isSelf(child) || site_->index(child).has_value();
    }
    static bool isSelf(const VARIANT& child) { return Win32Accessible::Impl::isSelf(child); }

    HRESULT none(BSTR* out) const {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return site_ ? DISP_E_MEMBERNOTFOUND : kGone;
    }

    // A text of the client (no element) or of an element; an empty one is "none" (S_FALSE).
    template <typename Get> HRESULT textOf(const VARIANT& child, BSTR* out, Get get) {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!site_)
            return kGone;
        std::u16string text;
        if (isSelf(child)) {
            text = get(*site_, nullptr);
        } else {
            const auto i = site_->index(child);
            if (!i)
                return E_INVALIDARG;
            const AccessibleElement e = site_->model.element(*i);
            text = get(*site_, &e);
        }
        if (text.empty())
            return S_FALSE;
        *out = site_->text(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    std::atomic<ULONG> refs_{1};
    Win32Accessible::Impl* site_;
};

} // namespace

bool Win32Accessible::Impl::ensureLoaded() {
    if (loadTried)
        return loaded;
    loadTried = true;
    if (!com.load())
        return false;
    // The window's thread serves the object: a single-threaded apartment, which a reader's
    // calls reach through the message loop, like every other message of the window.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comInitialised = init == S_OK || init == S_FALSE;
    object = new ClientAccessible(this);
    markLiveRegions();
    loaded = true;
    return true;
}

void Win32Accessible::Impl::markLiveRegions() {
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(kClsidAccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  kIidAccPropServices, reinterpret_cast<void**>(&services))) ||
        !services)
        return; // too old a Windows, or Wine: the status is still named, just not read unasked
    for (std::size_t i = 0; i < model.count(); ++i) {
        if (!model.element(i).live)
            continue;
        VARIANT polite;
        polite.vt = VT_I4;
        polite.lVal = kLivePolite;
        const DWORD child = static_cast<DWORD>(i + 1);
        if (SUCCEEDED(services->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), child,
                                            kLiveSettingProperty, polite)))
            liveChildren.push_back(child);
    }
    annotations = services;
}

void Win32Accessible::Impl::disconnect() {
    if (annotations) {
        for (const DWORD child : liveChildren)
            annotations->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), child,
                                        &kLiveSettingProperty, 1);
        liveChildren.clear();
        annotations->Release();
        annotations = nullptr;
    }
    if (object) {
        object->detach();
        // Readers in other processes hold proxies: cut them off rather than leave them calling a
        // window that is gone.
        ::CoDisconnectObject(static_cast<IAccessible*>(object), 0);
        object->Release();
        object = nullptr;
    }
    if (comInitialised) {
        ::CoUninitialize();
        comInitialised = false;
    }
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
                                        static_cast<IAccessible*>(impl_->object));
}

void Win32Accessible::announce(ControlId control) {
    for (const AccessibleEvent& e : impl_->model.changesOf(control)) {
        const LONG child = static_cast<LONG>(e.index + 1);
        switch (e.kind) {
        case AccessibleEvent::Kind::NameChanged:
            ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, impl_->window, OBJID_CLIENT, child);
            if (impl_->model.element(e.index).live)
                ::NotifyWinEvent(kEventLiveRegionChanged, impl_->window, OBJID_CLIENT, child);
            break;
        case AccessibleEvent::Kind::DescriptionChanged:
            ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, impl_->window, OBJID_CLIENT, child);
            break;
        case AccessibleEvent::Kind::EnabledChanged:
        case AccessibleEvent::Kind::BlockedChanged:
            ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, impl_->window, OBJID_CLIENT, child);
            break;
        }
    }
}

void Win32Accessible::announceAll() {
    for (std::size_t i = 0; i < impl_->model.count(); ++i)
        announce(impl_->model.element(i).control);
}

void Win32Accessible::laidOut() {
    ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, impl_->window, OBJID_CLIENT, CHILDID_SELF);
    for (std::size_t i = 0; i < impl_->model.count(); ++i)
        ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, impl_->window, OBJID_CLIENT,
                         static_cast<LONG>(i + 1));
}

void Win32Accessible::disconnect() {
    impl_->disconnect();
}

} // namespace vc::win32
