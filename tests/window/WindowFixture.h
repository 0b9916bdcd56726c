// The window on the forms double and a service manager, both on one virtual clock.
#pragma once

#include "tests/support/FakeFormHost.h"
#include "tests/support/FakeWindowManager.h"
#include "tests/support/MemoryPorts.h"
#include "tests/window/FakeServiceManager.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

namespace vc::test {

// The service's AppFolder, and the folder under which withBothFiles puts its two files in the fake
// service manager.
inline constexpr char16_t kFolder[] = u"C:\\Tools\\";
inline constexpr char16_t kProblem[] =
    u"Problem in running Parlavo Korrimat Tool. Please re-install Korrimat Tool";
inline constexpr char16_t kMissing[] =
    u"Unable to Start due to a dependency file missing. Please re-install Korrimat Tool";

// Every fake reads the one ManualClock, so host.runFor advances the window's timers and the
// service manager's timed transitions together. Members are built in declaration order. clock must
// therefore come first, and form, which takes references to all the others, last.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        host.attach(form);
        service.AppFolder = kFolder;
    }

    void withBothFiles() {
        scm.files.insert(std::u16string(kFolder) + u"PVVoIPService.exe");
        scm.files.insert(std::u16string(kFolder) + u"QuorlaVoIP.xml");
    }
    // Runs to the first poll tick (800 ms after creation).
    void firstPoll() { host.runFor(800); }

    ManualClock clock;
    FakeServiceManager scm{clock};
    NTServiceControl service{scm};
    Install install{scm};
    FakeFormHost host{clock, frmVctoolDesign()};
    FakeWindowManager windows;
    FakeSettingsStore settings;
    MemoryFileSystem files;
    Latin1CodePage codePage;
    frmVctool form{host, windows, service, install, settings, files, codePage};
};

} // namespace vc::test
