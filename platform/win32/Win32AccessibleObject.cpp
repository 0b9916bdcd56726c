// The client area's IAccessible over the accessible model: names, roles, states, locations, hit
// tests, navigation and the default action of each element.
#include "platform/win32/Win32AccessibleObject.h"

#include <atomic>
#include <string>

namespace vc::win32 {

namespace {

// IUnknown's and IDispatch's ids, defined here as IAccessible's is.
constexpr GUID kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Also the interface asked of the system for the parent in get_accParent, so that the parent comes
// back as the IDispatch that get_accParent's out parameter holds.
constexpr GUID kIidDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The default action's name for each pressable element; get_accDefaultAction copies it into a new
// BSTR through the site's allocator.
constexpr char16_t kPressAction[] = u"Press";

// What answers once the window has gone.
constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

bool sameGuid(REFIID a, const GUID& b) {
    return ::IsEqualGUID(a, b) != FALSE;
}

// StaticText, and any value without a case of its own, falls through to the static text role, so
// an element whose role has no case here reads as text.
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

// Each out VARIANT is made empty before any check that can fail, so a caller that gets an error
// holds no stale value.
void setEmpty(VARIANT* v) {
    v->vt = VT_EMPTY;
}

// Used for child ids and also for role and state numbers, which IAccessible hands back as VT_I4
// too.
void setChild(VARIANT* v, LONG child) {
    v->vt = VT_I4;
    v->lVal = child;
}

// Holds the site by pointer so that detach can clear it. Every IAccessible method checks site_
// first and answers kGone once it is null. The COM object itself lives on until its last Release,
// however long clients keep it after the window goes.
class Client final : public ClientAccessible {
public:
    explicit Client(const AccessibleSite* site) : site_(site) {}
    void detach() override { site_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        // All three ids hand back the same IAccessible pointer, which is also the IDispatch and
        // IUnknown, since IAccessible derives from both; the AddRef is the caller's new reference.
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
        // The object deletes itself when the count reaches zero, whether or not it was detached;
        // the value is read from the decrement so that no member is touched after the delete.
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
        // oleacc may be loaded without this function; the parent is then reported as none
        // (S_FALSE) rather than as an error.
        if (!site_->accessibleObjectFromWindow)
            return S_FALSE;
        // The window's own object, which the system makes.
        return site_->accessibleObjectFromWindow(site_->window, static_cast<DWORD>(OBJID_WINDOW),
                                                 kIidDispatch, reinterpret_cast<void**>(parent));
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
        // With no element, the client itself reads as the model's own name; an element reads as
        // its own name.
        return textOf(child, name, [](const AccessibleSite& s, const AccessibleElement* e) {
            return e ? e->name : s.model.name();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return textOf(child, description, [](const AccessibleSite&, const AccessibleElement* e) {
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
        // The client answers first; index alone would reject it, since it takes only child ids of
        // 1 or more.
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
        // Visibility is the window's. A hidden window marks the client and every element
        // invisible; an element's own flags only add unavailable or read-only.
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
        return textOf(child, action, [](const AccessibleSite&, const AccessibleElement* e) {
            // Only a pressable element names an action. Any other element, and the client itself,
            // gets an empty text, which textOf answers as S_FALSE.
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
        // The client rectangle in client pixels starts at 0,0, so it maps to the screen the same
        // way as an element's box.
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
        // Width and height come from the mapped corners. For example, a box from 10,20 to 110,50
        // in a client whose origin is at screen 300,400 gives left 310, top 420, width 100 and
        // height 30.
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
                // With three elements, the first child is child id 1 and the last is 3; with none
                // there is no child, and S_FALSE is the answer.
                setChild(end, direction == NAVDIR_FIRSTCHILD ? 1 : static_cast<LONG>(count));
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND; // the client's siblings are the system's to find
        }
        const auto i = site_->index(start);
        // Simple elements have no children, so first and last child are refused from one.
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
        // The model works in 0-based indices and uses each control's current box for the spatial
        // directions. The found index goes back as a child id by adding 1, so index 2 is child 3.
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
        // Coordinates arrive in screen pixels. A point that cannot be mapped, or one outside the
        // client rectangle, gets S_FALSE.
        POINT p{x, y};
        RECT client{};
        if (!::ScreenToClient(site_->window, &p) || !::GetClientRect(site_->window, &client) ||
            !::PtInRect(&client, p))
            return S_FALSE;
        const auto found = site_->model.elementAt(p.x, p.y, site_->boxOf);
        // A point inside the client but on no element hits the client itself.
        setChild(hit, found ? static_cast<LONG>(*found + 1) : CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!site_)
            return kGone;
        // The client as a whole has no action; only elements can be pressed.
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
    // Used only by get_accChild, which answers S_FALSE for every valid id and E_INVALIDARG
    // otherwise.
    bool isSelfOrChild(const VARIANT& child) const {
        return isSelf(child) || site_->index(child).has_value();
    }
    static bool isSelf(const VARIANT& child) { return AccessibleSite::isSelf(child); }

    // The answer for a property this object never has: a null string, and DISP_E_MEMBERNOTFOUND
    // while attached or kGone after detach.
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
            // The element is held in a local so that the pointer passed to the getter stays valid
            // for the call.
            const AccessibleElement e = site_->model.element(*i);
            text = get(*site_, &e);
        }
        // An empty text counts as none, so a blank name or description allocates no BSTR.
        if (text.empty())
            return S_FALSE;
        *out = site_->text(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // Starts at 1, the reference that newClientAccessible hands to its caller.
    std::atomic<ULONG> refs_{1};
    // Not owned: the site outlives this object, or detach clears this pointer first.
    const AccessibleSite* site_;
};

} // namespace

// The caller owns the one reference and must call detach before the site goes, since the object
// keeps only a pointer to the site.
ClientAccessible* newClientAccessible(const AccessibleSite& site) {
    return new Client(&site);
}

} // namespace vc::win32
