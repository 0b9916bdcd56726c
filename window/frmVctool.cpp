// The window's logic: refresh and watchdog, commands, load event, outline, drag and close.
#include "window/frmVctool.h"

#include "localisation/LanguageStep.h"
#include "localisation/TextLookup.h"
#include "service/InstallLocation.h"
#include "window/CaptionStep.h"
#include "window/frmVctoolDesign.h"

#include <limits>
#include <optional>

namespace vc {

namespace {

constexpr std::int32_t kStopped = 1;
constexpr std::int32_t kRunning = 4;

constexpr char16_t kStoppedText[] = u"Stopped";
constexpr char16_t kRunningText[] = u"Running";
constexpr char16_t kProblemText[] =
    u"Problem in running Parlavo Korrimat Tool. Please re-install Korrimat Tool";
constexpr char16_t kMissingFileText[] =
    u"Unable to Start due to a dependency file missing. Please re-install Korrimat Tool";
constexpr char16_t kOpenFolderText[] =
    u"Unable to Start: users who are not administrators can change the folder of Korrimat Tool. "
    u"Move Korrimat Tool to a protected folder such as Program Files, or have an administrator "
    u"restrict the folder";
constexpr char16_t kMessageTitle[] = u"Parlavo";

// Twips to whole pixels, an exact half going to the even neighbour. None when the quotient has
// no 32-bit value (no twips per pixel, say): the window then keeps its square corners.
std::optional<std::int32_t> pixels(float twips, float twipsPerPixel) {
    const double quotient = static_cast<double>(twips) / static_cast<double>(twipsPerPixel);
    // Also false for NaN; the bounds keep the whole part within 64 bits below.
    if (!(quotient > -4.0e9 && quotient < 4.0e9))
        return std::nullopt;
    // The whole part by truncation, moved down for negatives: floor without the library's.
    std::int64_t down = static_cast<std::int64_t>(quotient);
    if (static_cast<double>(down) > quotient)
        --down;
    const double fraction = quotient - static_cast<double>(down);
    const std::int64_t rounded =
        fraction > 0.5 || (fraction == 0.5 && (down % 2) != 0) ? down + 1 : down;
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

} // namespace

frmVctool::frmVctool(FormHost& host, WindowManager& windows, NTServiceControl& service,
                     Install& install, const SettingsStore& settings, FileSystem& files,
                     const CodePage& codePage)
    : host_(host), windows_(windows), service_(service), install_(install), settings_(settings),
      files_(files), codePage_(codePage) {}

// --- Events --------------------------------------------------------------------------------

void frmVctool::Click(ControlId control) {
    if (ended_)
        return;
    switch (control) {
    case lblStart:
        lblStart_Click();
        break;
    case lblStop:
        lblStop_Click();
        break;
    case lblRestart:
        lblRestart_Click();
        break;
    case lblClose:
        lblClose_Click();
        break;
    default:
        break;
    }
}

void frmVctool::MouseDown(ControlId control, int button, int shift, float x, float y) {
    if (ended_)
        return;
    if (control == imgTop)
        imgTop_MouseDown(button, shift, x, y);
}

void frmVctool::Timer(TimerId timer) {
    if (ended_)
        return;
    if (timer == tmrcheck)
        tmrcheck_Timer();
    else if (timer == Tmr_error)
        Tmr_error_Timer();
}

// --- Load event and window behaviour ---------------------------------------------------------

void frmVctool::Form_Load() {
    host_.hideFromTaskbar();
    MakeRound(host_, kCornerEllipse);

    const char16_t separator = host_.pathSeparator();
    std::u16string folder = host_.executableFolder();
    if (folder.empty() || folder.back() != separator)
        folder.push_back(separator);
    service_.AppFolder = folder;

    // Before the language is loaded: the first status shows in English.
    RefreshStatus();

    LanguageFields language = loadLanguage(settings_, files_, codePage_);
    fpath = std::move(language.fpath);
    LanguageName = std::move(language.LanguageName);
    LanguageText = std::move(language.LanguageText);
    localiseCaptions(host_, LanguageName, [this](std::u16string s) { return changelstring(s); });
}

// The outline is cut in pixels: at another DPI the window has another pixel size, and the old
// region would clip it or leave square corners.
void frmVctool::Form_DpiChanged() {
    if (ended_)
        return;
    MakeRound(host_, kCornerEllipse);
}

void frmVctool::MakeRound(const FormHost& pForm, const std::int32_t& lValue) {
    const auto w = pixels(pForm.windowWidthTwips(), pForm.twipsPerPixelX());
    const auto h = pixels(pForm.windowHeightTwips(), pForm.twipsPerPixelY());
    const auto handle = pForm.windowHandle();
    if (!w || !h || !handle)
        return;
    const RegionHandle region = windows_.CreateRoundRectRgn(0, 0, *w, *h, lValue, lValue);
    if (region == 0)
        return;
    windows_.SetWindowRgn(*handle, region, true);
}

void frmVctool::FormDrag(const FormHost& TheForm) {
    windows_.ReleaseCapture();
    if (const auto handle = TheForm.windowHandle())
        windows_.SendMessage(*handle, wm::kNcLButtonDown, wm::kHtCaption, 0);
}

void frmVctool::imgTop_MouseDown(int, int, float, float) {
    FormDrag(host_);
}

void frmVctool::lblClose_Click() {
    endProcess();
}

void frmVctool::endProcess() {
    ended_ = true;
    host_.endProcess();
}

// --- Text lookup -------------------------------------------------------------------------------

std::u16string frmVctool::changelstring(std::u16string& str1) {
    return lookupText(LanguageText, str1);
}

std::u16string frmVctool::translated(std::u16string_view english) {
    std::u16string copy(english);
    return changelstring(copy);
}

// --- Status refresh and watchdog ---------------------------------------------------------------

void frmVctool::RefreshStatus() {
    if (service_.CheckServiceInstalled() != 0) {
        // Not installed: ServiceState keeps whatever an earlier read left in it.
        host_.setEnabled(lblStop, false);
        host_.setEnabled(lblRestart, false);
        host_.setEnabled(lblStart, true);
        host_.setCaption(lblStatus, translated(kStoppedText));
        return;
    }
    ServiceState = service_.ReadServiceState();
    if (ServiceState == kStopped) {
        host_.setEnabled(lblStop, false);
        host_.setEnabled(lblRestart, false);
        host_.setEnabled(lblStart, true);
        host_.setCaption(lblStatus, translated(kStoppedText));
    } else if (ServiceState == kRunning) {
        host_.setForeColor(lblRestart, kBlack);
        host_.setEnabled(lblStop, true);
        host_.setEnabled(lblRestart, true);
        host_.setEnabled(lblStart, false);
        host_.setCaption(lblStatus, translated(kRunningText));
    } else {
        // In transition, or unreadable: no command until it settles. Switching the watchdog on
        // while it runs keeps its period, so it judges 8000 ms after the first such reading.
        host_.setEnabled(lblStop, false);
        host_.setEnabled(lblRestart, false);
        host_.setEnabled(lblStart, false);
        host_.setTimerEnabled(Tmr_error, true);
    }
}

void frmVctool::tmrcheck_Timer() {
    RefreshStatus();
}

void frmVctool::Tmr_error_Timer() {
    ServiceState = service_.ReadServiceState();
    // An unreadable state (0) counts as settled here: nothing is deleted for it.
    if (ServiceState == 0 || ServiceState == kStopped || ServiceState == kRunning) {
        host_.setTimerEnabled(Tmr_error, false);
        return;
    }
    service_.RemoveVoiceService();
    RefreshStatus();
    host_.setTimerEnabled(tmrcheck, false);
    host_.setCaption(lblStatus, u"");
    host_.messageBox(translated(kProblemText), std::nullopt);
    host_.setTimerEnabled(Tmr_error, false);
}

// --- Commands ------------------------------------------------------------------------------

bool frmVctool::installService() {
    // The service runs as the system from this folder: if anyone else could change what it
    // runs, installing it would hand them the system's rights. Nothing is installed then.
    const InstallLocation location =
        checkInstallLocation(files_, service_.AppFolder, {kServiceProgram, kServiceXml});
    if (location.refused || location.files.empty()) {
        // The path that others could change, for whoever has to put it right.
        host_.messageBox(translated(kOpenFolderText) + u"\n\n" + location.refused.value_or(u""),
                         std::u16string(kMessageTitle));
        return false;
    }
    // From where the program really is: a link on the way there could be pointed elsewhere once
    // the service is installed. No account, so no password: the description is not a password.
    install_.InstallVoiceService(location.files.front(), kServiceName, kServiceDisplayName, false,
                                 true, std::nullopt, std::nullopt, std::nullopt);
    return true;
}

bool frmVctool::waitForState(std::int32_t awaited) {
    // Only a refresh or watchdog tick run by the toolkit while waiting changes ServiceState.
    // waitForEvents rests between them instead of spinning.
    while (ServiceState != awaited) {
        if (ended_)
            return false;
        host_.waitForEvents();
    }
    return !ended_;
}

void frmVctool::lblStart_Click() {
    if (service_.CheckServiceInstalled() != 0) {
        const bool xml = service_.FilePresent(service_.AppFolder + kServiceXml);
        const bool program = service_.FilePresent(service_.AppFolder + kServiceProgram);
        if (!(xml && program)) {
            host_.messageBox(translated(kMissingFileText), std::u16string(kMessageTitle));
            endProcess();
            return;
        }
        // Refused: the user has been told, and nothing of the command has run.
        if (!installService())
            return;
    }

    host_.setForeColor(lblStop, kBlack);
    host_.setForeColor(lblStart, kCommandGrey);
    host_.setForeColor(lblRestart, kBlack);
    RefreshStatus();
    if (!host_.enabled(lblStart))
        return;
    host_.setEnabled(lblStart, false);

    if (ServiceState == kRunning) {
        service_.StopVoiceService();
    } else if (ServiceState == kStopped) {
        // Only a refusal of this very start leads to the recovery; a refusal left over from an
        // earlier command must not remove the service this start has just launched.
        service_.StartFailed = false;
        service_.StartVoiceService();
        if (service_.StartFailed) {
            service_.StartFailed = false;
            service_.RemoveVoiceService();
            host_.sleep(5);
            if (installService())
                service_.StartVoiceService();
        }
    }
    RefreshStatus();
}

void frmVctool::lblStop_Click() {
    host_.setForeColor(lblStart, kBlack);
    host_.setForeColor(lblStop, kCommandGrey);
    host_.setEnabled(lblStop, false);
    if (ServiceState == kRunning)
        service_.StopVoiceService();
    if (!waitForState(kStopped))
        return;
    service_.RemoveVoiceService();
}

void frmVctool::lblRestart_Click() {
    host_.setForeColor(lblStop, kBlack);
    host_.setForeColor(lblRestart, kCommandGrey);
    host_.setEnabled(lblRestart, false);
    if (ServiceState == kRunning)
        service_.StopVoiceService();
    if (!waitForState(kStopped))
        return;
    service_.StartVoiceService();
    if (!waitForState(kRunning))
        return;
    host_.setEnabled(lblRestart, true);
    host_.setForeColor(lblRestart, kBlack);
}

} // namespace vc
