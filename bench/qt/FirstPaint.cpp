// The time from the program's exec to the window's first paint, with vctool's own wiring.
// Usage: vc_bench_qt_first_paint EXEC_NS, where EXEC_NS is the wall clock (CLOCK_REALTIME, in
// nanoseconds) taken just before the exec. Prints milliseconds. Needs a display.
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
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads the wall clock through system_clock so that the result shares its epoch with EXEC_NS,
// which the caller takes from CLOCK_REALTIME; a steady clock would count from a different start.
long long wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class FirstPaint final : public QObject {
public:
    long long paintedNs = 0;

protected:
    // Returns false so that every event, paint included, still reaches the form. The time is
    // recorded only once, because paintedNs stays nonzero after the first paint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedNs == 0) {
            paintedNs = wallNs();
            // The quit is queued with a zero-time single shot rather than called here, so the
            // paint in progress finishes before the event loop ends.
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Taken before QApplication is built, so that construction counts toward the time. Without an
    // argument the measurement starts here instead of at the exec.
    const long long execNs = argc > 1 ? std::atoll(argv[1]) : wallNs();
    QApplication app(argc, argv);
    const vc::FormDesign& design = vc::frmVctoolDesign();
    QApplication::setApplicationName(QString::fromStdU16String(design.windowText));

    auto opened = vc::sim::SimMachine::openDefault();
    if (!opened.machine) {
        std::fprintf(stderr, "cannot open the simulated machine: %s\n", opened.error.c_str());
        return 1;
    }
    vc::NTServiceControl service(*opened.machine);
    vc::Install install(*opened.machine);
    const vc::IniSettingsStore settings(vc::IniSettingsStore::configHomeFromEnvironment());
    vc::PosixFileSystem files;
    const vc::IconvCodePage codePage(opened.machine->codePage());

    vc::QtFormHost host(design);
    vc::frmVctool form(host, host, service, install, settings, files, codePage);
    FirstPaint watch;
    // Installed before host.run shows the window, so the first paint cannot pass unseen.
    host.form()->installEventFilter(&watch);
    host.run(form);
    // The loop ended without a paint, so nothing is printed and the exit code is 1.
    if (watch.paintedNs == 0)
        return 1;
    // Nanoseconds to milliseconds: a difference of 123456789 ns prints 123.5.
    std::printf("%.1f\n", static_cast<double>(watch.paintedNs - execNs) / 1e6);
    return 0;
}
