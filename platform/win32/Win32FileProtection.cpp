// Who may change a file or folder on Windows: final paths, parent folders, and the owner and
// DACL read with GetNamedSecurityInfoW.
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Handles.h"

#include <aclapi.h>

namespace vc::win32 {

namespace {

constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr std::u16string_view kLongUncPrefix = u"\\\\?\\UNC\\";

struct LocalTraits {
    using Value = HLOCAL;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::LocalFree(v); }
};

// The system, the administrators, TrustedInstaller and the user of this process's token (the
// administrator that the elevated tool runs as).
class TrustedSids {
public:
    TrustedSids() {
        // NT SERVICE\TrustedInstaller: S-1-5-80-956008885-3418522649-1831038044-1853292631-
        // 2271478464.
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        static constexpr DWORD kParts[] = {80,         956008885,  3418522649,
                                           1831038044, 1853292631, 2271478464};
        if (::InitializeSid(installer_, &nt, 6))
            for (DWORD i = 0; i < 6; ++i)
                *::GetSidSubAuthority(installer_, i) = kParts[i];
        HANDLE raw = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
            const UniqueKernelHandle token(raw);
            DWORD size = 0;
            if (::GetTokenInformation(token.get(), TokenUser, user_, sizeof user_, &size))
                userSid_ = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        }
    }

    bool contains(PSID sid) const {
        if (!sid || !::IsValidSid(sid))
            return false;
        // OWNER RIGHTS is the owner, who must be trusted anyway.
        return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
               ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
               ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid) ||
               ::EqualSid(sid, const_cast<BYTE*>(installer_)) ||
               (userSid_ && ::EqualSid(sid, userSid_));
    }

private:
    alignas(DWORD) BYTE installer_[SECURITY_MAX_SID_SIZE] = {};
    alignas(TOKEN_USER) BYTE user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    PSID userSid_ = nullptr;
};

// The changes that an access mask allows, generic rights as a file's mapping gives them.
// Writing attributes or extended attributes counts as writing the content: a reparse point or
// the read-only flag is set through them.
unsigned changesOf(ACCESS_MASK mask) {
    if (mask & GENERIC_ALL)
        return change::kAll;
    unsigned changes = 0;
    if (mask & (FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | GENERIC_WRITE))
        changes |= change::kWriteContent;
    if (mask & (FILE_APPEND_DATA | GENERIC_WRITE))
        changes |= change::kAppendContent;
    if (mask & DELETE)
        changes |= change::kDelete;
    if (mask & WRITE_DAC)
        changes |= change::kChangePermissions;
    if (mask & WRITE_OWNER)
        changes |= change::kChangeOwner;
    if (mask & FILE_DELETE_CHILD)
        changes |= change::kDeleteChild;
    return changes;
}

// CREATOR OWNER and CREATOR GROUP stand for whoever makes an object, and grant nothing on the
// object that carries them; only the trusted can make objects where these are checked.
bool isCreator(PSID sid) {
    return ::IsWellKnownSid(sid, WinCreatorOwnerSid) || ::IsWellKnownSid(sid, WinCreatorGroupSid);
}

struct Grants {
    unsigned here = 0;       // on the object itself
    unsigned handedDown = 0; // to what is made in it, as it inherits
};

// What the allow entries of a DACL give anyone not trusted.
Grants othersMayUnder(const ACL& dacl, const TrustedSids& trusted) {
    Grants grants;
    for (DWORD i = 0; i < dacl.AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(const_cast<ACL*>(&dacl), i, &raw) || !raw)
            return Grants{change::kAll, change::kAll};
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        unsigned changes = 0;
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // Both lay out their mask and SID alike.
            const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
            PSID sid = const_cast<DWORD*>(&ace->SidStart);
            if (!trusted.contains(sid) && !isCreator(sid))
                changes = changesOf(ace->Mask);
            break;
        }
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
            continue; // a deny entry can only refuse
        default:
            // Any other entry that may allow (object, compound, one unknown here): whom it
            // allows what is not read, so it counts as allowing anyone everything.
            changes = change::kAll;
            break;
        }
        if (!(header->AceFlags & INHERIT_ONLY_ACE))
            grants.here |= changes;
        if (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
            grants.handedDown |= changes;
    }
    return grants;
}

// The length of the root at the start of a path: "C:\" or "\\server\share"; 0 for none.
std::size_t rootLength(std::u16string_view path) {
    if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
        return 3;
    if (path.substr(0, 2) == u"\\\\") {
        const auto server = path.find(u'\\', 2);
        if (server == std::u16string_view::npos || server == 2)
            return 0;
        const auto share = path.find(u'\\', server + 1);
        return share == std::u16string_view::npos ? path.size() : share;
    }
    return 0;
}

} // namespace

std::optional<std::u16string> Win32FileSystem::finalPath(const std::u16string& path) const {
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    // No access asked for: the handle is only for its name. Backup semantics opens folders.
    const UniqueKernelHandle handle(::CreateFileW(
        toWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return std::nullopt;
    // The longest path Windows has, so that one call is enough.
    std::wstring name(32768, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle.get(), name.data(), static_cast<DWORD>(name.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= name.size())
        return std::nullopt;
    name.resize(length);
    // "\\?\C:\..." or "\\?\UNC\server\share\...": the long-path forms of the usual ones.
    std::u16string out = fromWide(name);
    if (out.starts_with(kLongUncPrefix))
        out.erase(2, kLongUncPrefix.size() - 2);
    else if (out.starts_with(kLongPrefix))
        out.erase(0, kLongPrefix.size());
    while (out.size() > rootLength(out) && !out.empty() && out.back() == u'\\')
        out.pop_back();
    // A name ending in a dot or a space is one that a path without the prefix names otherwise.
    for (std::size_t i = rootLength(out); i < out.size(); ++i)
        if ((out[i] == u'.' || out[i] == u' ') && (i + 1 == out.size() || out[i + 1] == u'\\'))
            return std::nullopt;
    return out;
}

std::optional<std::u16string> Win32FileSystem::parentFolder(const std::u16string& path) const {
    const std::size_t root = rootLength(path);
    std::u16string p = path;
    while (p.size() > root && !p.empty() && p.back() == u'\\')
        p.pop_back();
    if (root == 0 || p.size() <= root)
        return std::nullopt;
    const auto slash = p.rfind(u'\\');
    if (slash == std::u16string::npos || slash + 1 < root)
        return std::nullopt;
    // The drive's root keeps its separator: "C:" alone would be the drive's current folder.
    return slash + 1 == root ? p.substr(0, root) : p.substr(0, slash);
}

std::optional<Protection> Win32FileSystem::protection(const std::u16string& path) const {
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    // Only a fixed local disk: on a share the administrators named are the server's, and a
    // removable disk can be swapped; neither can be told safe.
    const std::size_t root = rootLength(path);
    if (root != 3 || ::GetDriveTypeW(toWide(path.substr(0, root)).c_str()) != DRIVE_FIXED)
        return std::nullopt;
    std::wstring native = toWide(path);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const UniqueHandle<LocalTraits> held(descriptor);
    // Who is trusted does not change while the process runs: read its token once.
    static const TrustedSids trusted;
    Protection p;
    p.ownerTrusted = trusted.contains(owner);
    // No DACL at all grants everyone everything.
    const Grants grants =
        dacl ? othersMayUnder(*dacl, trusted) : Grants{change::kAll, change::kAll};
    p.othersMay = grants.here;
    p.handedDown = grants.handedDown;
    return p;
}

} // namespace vc::win32
