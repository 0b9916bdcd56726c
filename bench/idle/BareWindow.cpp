// The least a Qt window like the tool's can cost at rest: four labels and an 800 ms timer whose
// tick shows nothing. run-idle.sh measures vctool against it.
// Usage: vc_bench_bare_window [X Y]   (where to put the window; default 700 100). Needs a display.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bare Window"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.setFixedSize(248, 300);
    const char* texts[] = {"Start", "Stop", "Restart", "Status"};
    int top = 20;
    for (const char* text : texts) {
        auto* label = new QLabel(QString::fromLatin1(text), &window);
        label->setGeometry(20, top, 200, 20);
        top += 60;
    }
    // The same kind of timer as the tool's refresh, so both wake as often.
    unsigned ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(800);
    const int x = argc > 2 ? std::atoi(argv[1]) : 700;
    const int y = argc > 2 ? std::atoi(argv[2]) : 100;
    window.move(x, y);
    window.show();
    return QApplication::exec();
}
