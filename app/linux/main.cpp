// vctool on Linux: the status window on Qt 6, against the simulated Windows machine named by
// VCSIM_MACHINE (or the user's own), with the user's settings and files.
#include "platform/posix/IconvCodePage.h"
#include "platform/posix/IniSettingsStore.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/qt/QtFormHost.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

#include <QApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const vc::FormDesign& design = vc::frmVctoolDesign();
    // The application's title is the window's text: a message box without a title shows it.
    QApplication::setApplicationName(QString::fromStdU16String(design.windowText));

    auto opened = vc::sim::SimMachine::openDefault();
    if (!opened.machine) {
        std::fprintf(stderr, "vctool: cannot open the simulated machine: %s\n",
                     opened.error.c_str());
        return 1;
    }
    vc::sim::SimMachine& machine = *opened.machine;

    vc::NTServiceControl service(machine);
    vc::Install install(machine);
    const vc::IniSettingsStore settings(vc::IniSettingsStore::configHomeFromEnvironment());
    vc::PosixFileSystem files;
    const vc::IconvCodePage codePage(machine.codePage());

    vc::QtFormHost host(design);
    vc::frmVctool form(host, host, service, install, settings, files, codePage);
    return host.run(form);
}
