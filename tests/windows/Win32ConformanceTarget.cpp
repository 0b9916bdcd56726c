// The conformance cases against the real service manager and registry: Windows itself, or
// Wine's services.exe when run under Wine. The stand-in service is the program that exists.
#include "tests/conformance/ConformanceTarget.h"

#include "platform/win32/Win32ServiceApi.h"
#include "platform/win32/WinApi.h"
#include "tests/windows/Win32TestSupport.h"

#include <string>
#include <vector>

namespace vc::conformance {
namespace {

using win32::testing::programFolder;
using win32::testing::removeServiceAndWait;
using win32::testing::standinPath;

// True when running under Wine rather than Windows.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool strictRequested() {
    wchar_t value[8] = {};
    return ::GetEnvironmentVariableW(L"VC_CONFORMANCE_STRICT", value, 8) > 0 && value[0] == L'1';
}

class Win32Target final : public ConformanceTarget {
public:
    ServiceApi& api() override { return api_; }

    std::u16string uniqueServiceName() override {
        const std::u16string name =
            u"VcConformance" + number(::GetCurrentProcessId()) + u"_" + number(++counter_);
        names_.push_back(name);
        return name;
    }
    std::u16string existingProgram() override { return standinPath(); }
    std::u16string missingProgram() override { return programFolder() + u"Missing.exe"; }
    void letTimePass(std::int64_t ms) override { ::Sleep(static_cast<DWORD>(ms)); }
    // Real time: a prompt stand-in settles well within a second, Wine's stop takes about one.
    std::int64_t pendingBoundMs() const override { return 15000; }

    void cleanUp() override {
        for (const std::u16string& name : names_)
            removeServiceAndWait(name);
        names_.clear();
    }

    // VC_CONFORMANCE_STRICT=1 claims no difference at all, to see whether Wine still differs.
    std::string knownDifference(std::string_view behaviour) const override {
        if (strict_)
            return {};
        if (behaviour == "config-size-per-character")
            return "the wide QueryServiceConfigW counts two bytes a character, not one";
        if (!wine_)
            return {};
        if (behaviour == "stop-while-start-pending")
            return "known Wine difference: a stop sent to a service still starting is refused "
                   "with 1052 (control not accepted), not 1061";
        if (behaviour == "tag-without-group")
            return "known Wine difference: CreateService accepts a tag without a load-order "
                   "group instead of failing with 87";
        if (behaviour == "start-marked-for-delete")
            return "known Wine difference: StartService starts a service marked for delete "
                   "instead of failing with 1072";
        if (behaviour == "error-control-range")
            return "known Wine difference: CreateService accepts an error control past "
                   "SERVICE_ERROR_CRITICAL instead of failing with 87";
        return {};
    }

private:
    static std::u16string number(unsigned long value) {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }

    win32::Win32ServiceApi api_;
    std::vector<std::u16string> names_;
    int counter_ = 0;
    bool wine_ = underWine();
    bool strict_ = strictRequested();
};

} // namespace

std::unique_ptr<ConformanceTarget> makeTarget() {
    return std::make_unique<Win32Target>();
}

} // namespace vc::conformance
