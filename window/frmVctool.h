// The one window's logic: status refresh and watchdog, the Start, Stop and Restart commands,
// the load event, the rounded outline, dragging and the close mark. It reaches the toolkit only
// through FormHost, so it runs the same under every toolkit and under the test double.
#pragma once

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/FormHost.h"
#include "platform/SettingsStore.h"
#include "platform/WindowManager.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vc {

inline constexpr char16_t kServiceDisplayName[] = u"PV Voice Chat Server";
inline constexpr char16_t kServiceProgram[] = u"PVVoIPService.exe";
inline constexpr char16_t kServiceXml[] = u"QuorlaVoIP.xml";
inline constexpr std::int32_t kCornerEllipse = 26;

class frmVctool final : public FormEvents {
public:
    frmVctool(FormHost& host, WindowManager& windows, NTServiceControl& service, Install& install,
              const SettingsStore& settings, FileSystem& files, const CodePage& codePage);

    // Events raised by the toolkit.
    void Form_Load() override;
    void Click(ControlId control) override;
    void MouseDown(ControlId control, int button, int shift, float x, float y) override;
    void Timer(TimerId timer) override;
    void Form_DpiChanged() override;

    // The text lookup: str1 in and out, the result is the text to show.
    std::u16string changelstring(std::u16string& str1);
    // Cuts the window's corners along lValue x lValue pixel ellipses.
    void MakeRound(const FormHost& pForm, const std::int32_t& lValue);
    // Lets the window manager move the window with the mouse until the button is released.
    void FormDrag(const FormHost& TheForm);

    // The handlers, by control.
    void lblStart_Click();
    void lblStop_Click();
    void lblRestart_Click();
    void lblClose_Click();
    void imgTop_MouseDown(int button, int shift, float x, float y);
    void tmrcheck_Timer();
    void Tmr_error_Timer();

    std::int32_t ServiceState = 0;
    std::u16string fpath;
    std::u16string LanguageName;
    std::u16string LanguageText;

private:
    void RefreshStatus();
    // The text to show for a fixed English text.
    std::u16string translated(std::u16string_view english);
    // Processes events until ServiceState holds awaited; false when the process ended meanwhile.
    bool waitForState(std::int32_t awaited);
    // Installs the service from AppFolder (where it really is, links resolved). False when others
    // could change what it would run: the user is told and nothing is installed. The manager's
    // answer is not examined; the refresh that follows finds out.
    bool installService();
    void endProcess();

    FormHost& host_;
    WindowManager& windows_;
    NTServiceControl& service_;
    Install& install_;
    const SettingsStore& settings_;
    FileSystem& files_;
    const CodePage& codePage_;
    // Set once the process has been told to end; a toolkit that returns from endProcess must not
    // have a waiting command go on.
    bool ended_ = false;
};

} // namespace vc
