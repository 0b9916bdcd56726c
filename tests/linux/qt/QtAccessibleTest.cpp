// What a screen reader meets on the real window, offscreen: the interfaces Qt hands out for the
// window and its labels, their press action, and the events the window raises when what they
// show changes. The window runs its real logic on the simulated machine, in English.
#include "platform/qt/QtAccessible.h"
#include "platform/qt/QtFormHost.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"
#include "tests/linux/qt/EventWait.h"
#include "tests/support/MemoryPorts.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vc {
namespace {

namespace fs = std::filesystem;

std::string utf8(const QString& s) {
    return s.toStdString();
}

std::string roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Window:
        return "window";
    case QAccessible::StaticText:
        return "static text";
    case QAccessible::Button:
        return "push button";
    default:
        return "role " + std::to_string(static_cast<int>(role));
    }
}

// What an event told, read the moment it was raised.
struct Heard {
    QObject* object;
    QAccessible::Event type;
    std::string name;
};

std::string describe(const std::vector<Heard>& heard) {
    std::string all;
    for (const Heard& h : heard)
        all += "\n  event 0x" + QString::number(h.type, 16).toStdString() + " naming \"" + h.name +
               "\"";
    return all.empty() ? " none" : all;
}

// A folder holding both service files, as the tool's own folder does when it is installed.
class ServiceFolder {
public:
    ServiceFolder() {
        std::string pattern = (fs::temp_directory_path() / "vc-a11y-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        std::ofstream(path_ / "PVVoIPService.exe") << "stand-in service program\n";
        std::ofstream(path_ / "QuorlaVoIP.xml") << "<?xml version=\"1.0\"?>\n<voip/>\n";
    }
    ~ServiceFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    ServiceFolder(const ServiceFolder&) = delete;
    ServiceFolder& operator=(const ServiceFolder&) = delete;
    std::u16string withSeparator() const { return (path_ / "").u16string(); }

private:
    fs::path path_;
};

// The window's events on their way to its logic, with the clicks noted. A test that must see a
// click that should never come can hold the clicks back, so that a wrong one cannot start a wait.
struct ClickLog final : FormEvents {
    explicit ClickLog(FormEvents& to) : form(to) {}
    void Form_Load() override { form.Form_Load(); }
    void Click(ControlId control) override {
        clicks.push_back(control);
        if (deliver)
            form.Click(control);
    }
    void MouseDown(ControlId control, int button, int shift, float x, float y) override {
        form.MouseDown(control, button, shift, x, y);
    }
    void Timer(TimerId timer) override { form.Timer(timer); }

    FormEvents& form;
    std::vector<ControlId> clicks;
    bool deliver = true;
};

class AccessibleWindowTest : public testing::Test {
protected:
    void SetUp() override {
        QtAccessible::setEventHook([this](QAccessibleEvent& e) {
            const QAccessibleInterface* iface = e.accessibleInterface();
            heard.push_back(
                {e.object(), e.type(), iface ? utf8(iface->text(QAccessible::Name)) : "?"});
        });
        // Pending states settle at once, so that a start is over when its click returns.
        ASSERT_TRUE(machine->setTiming({0, 0}));
    }
    void TearDown() override { QtAccessible::setEventHook({}); }

    void openWindow() {
        host.open(events);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.form()));
        service.AppFolder = folder.withSeparator();
        // Listed when Start asks who may change what is in it: nothing but its own files.
        files.folders[service.AppFolder.substr(0, service.AppFolder.size() - 1)];
    }
    QAccessibleInterface* root() const {
        return QAccessible::queryAccessibleInterface(host.form());
    }
    QAccessibleInterface* of(ControlId control) const {
        return QAccessible::queryAccessibleInterface(host.control(control));
    }
    // The service as the machine reports it: 0 not installed, else its state (4 running).
    std::int32_t machineState() {
        NTServiceControl probe{*machine};
        return probe.CheckServiceInstalled() == 0 ? probe.ReadServiceState() : 0;
    }
    void poll() { form.Timer(tmrcheck); }

    std::vector<Heard> heard;
    ServiceFolder folder;
    ManualClock clock;
    std::unique_ptr<sim::SimMachine> machine = sim::SimMachine::inMemory(clock);
    NTServiceControl service{*machine};
    Install install{*machine};
    test::FakeSettingsStore settings;
    test::MemoryFileSystem files;
    test::Latin1CodePage codePage;
    QtFormHost host{frmVctoolDesign()};
    frmVctool form{host, host, service, install, settings, files, codePage};
    ClickLog events{form};
};

TEST_F(AccessibleWindowTest, TreeListsTheTextsAndCommandsInReadingOrder) {
    openWindow(); // no service: Start alone is available

    QAccessibleInterface* window = root();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(roleName(window->role()), "window");
    EXPECT_EQ(utf8(window->text(QAccessible::Name)), "Korrimat Status Tool");

    struct Expected {
        ControlId control;
        std::string role, name, description;
        bool available;
    };
    const Expected expected[] = {
        {lblts, "static text", "Parlavo Voice Chat Server Tool", "", true},
        {Label2, "static text", "Service Status", "", true},
        {lblStatus, "static text", "Stopped", "", true},
        {lblStart, "push button", "Start", "Start Service", true},
        {lblStop, "push button", "Stop", "Stop Service", false},
        {lblRestart, "push button", "Restart", "Restart Service", false},
        {lblClose, "push button", "Close", "", true},
    };
    // The logo, the top strip and the lines are left out.
    ASSERT_EQ(window->childCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < window->childCount(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(testing::Message() << "child " << i << " (" << e.name << ")");
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child, of(e.control)) << "not the interface of the control's widget";
        EXPECT_EQ(roleName(child->role()), e.role);
        EXPECT_EQ(utf8(child->text(QAccessible::Name)), e.name);
        EXPECT_EQ(utf8(child->text(QAccessible::Description)), e.description);
        EXPECT_EQ(child->state().disabled, !e.available);
        EXPECT_FALSE(child->state().focusable);
        EXPECT_EQ(child->parent(), window);
        EXPECT_EQ(window->indexOfChild(child), i);

        QAccessibleActionInterface* actions = child->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QStringList press{QAccessibleActionInterface::pressAction()};
        EXPECT_EQ(actions->actionNames(), e.role == "push button" ? press : QStringList());
    }
}

TEST_F(AccessibleWindowTest, APointFindsWhatTheMouseWould) {
    openWindow();
    QAccessibleInterface* window = root();
    ASSERT_NE(window, nullptr);

    struct Case {
        const char* where;
        QPoint at;        // in the window, in pixels
        const char* name; // null: nothing a reader is shown
    };
    const Case cases[] = {
        {"middle of Start", {41, 281}, "Start"},
        {"Restart's last pixel", {227, 288}, "Restart"},
        {"the close mark where the title's box lies under it", {240, 25}, "Close"},
        {"the title", {150, 40}, "Parlavo Voice Chat Server Tool"},
        {"the status line", {120, 172}, "Stopped"},
        {"the logo", {40, 50}, nullptr},
        {"the top strip", {100, 5}, nullptr},
        {"between Start and Stop", {80, 281}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint screen = host.form()->mapToGlobal(c.at);
        QAccessibleInterface* found = window->childAt(screen.x(), screen.y());
        if (c.name == nullptr) {
            EXPECT_EQ(found, nullptr) << "found " << utf8(found->text(QAccessible::Name));
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(utf8(found->text(QAccessible::Name)), c.name);
    }
}

TEST_F(AccessibleWindowTest, PressingStartInstallsAndStartsTheService) {
    openWindow();
    QAccessibleInterface* start = of(lblStart);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->actionInterface(), nullptr);

    start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press is delivered by the event loop, as a click is: nothing has run yet.
    EXPECT_TRUE(events.clicks.empty());
    EXPECT_EQ(machineState(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return machineState() == 4; }))
        << "the service is not running after the press (state " << machineState() << ")";
    EXPECT_EQ(events.clicks, std::vector<ControlId>{lblStart});

    QAccessibleInterface* status = of(lblStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(utf8(status->text(QAccessible::Name)), "Running");
    struct Case {
        ControlId control;
        bool available;
    };
    for (const Case& c : {Case{lblStart, false}, Case{lblStop, true}, Case{lblRestart, true}}) {
        QAccessibleInterface* iface = of(c.control);
        ASSERT_NE(iface, nullptr) << "control " << c.control;
        SCOPED_TRACE(utf8(iface->text(QAccessible::Name)));
        EXPECT_EQ(iface->state().disabled, !c.available);
    }
}

TEST_F(AccessibleWindowTest, APressThatCannotRunAClickDoesNothing) {
    openWindow(); // Stop and Restart are disabled while no service is installed
    events.deliver = false;

    for (const ControlId control : {lblStop, lblRestart, lblStatus, lblts}) {
        QAccessibleInterface* iface = of(control);
        ASSERT_NE(iface, nullptr);
        SCOPED_TRACE(utf8(iface->text(QAccessible::Name)));
        ASSERT_NE(iface->actionInterface(), nullptr);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QCoreApplication::sendPostedEvents(); // where a posted click would be delivered
    QCoreApplication::processEvents();
    EXPECT_EQ(events.clicks, std::vector<ControlId>{});
}

TEST_F(AccessibleWindowTest, StatusChangeIsHeardOnceAndARepeatedStatusNotAtAll) {
    openWindow();
    heard.clear();

    poll(); // "Stopped" again
    EXPECT_TRUE(heard.empty()) << "heard for a poll that changed nothing:" << describe(heard);

    QAccessibleInterface* start = of(lblStart);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->actionInterface(), nullptr);
    start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitUntil([&] { return machineState() == 4; }));
    ASSERT_EQ(heard.size(), 1u) << "expected the status's name change alone, heard:"
                                << describe(heard);
    EXPECT_EQ(heard[0].object, host.control(lblStatus));
    EXPECT_EQ(heard[0].type, QAccessible::NameChanged);
    EXPECT_EQ(heard[0].name, "Running") << "the event came before the new name";

    poll(); // "Running" again
    poll();
    EXPECT_EQ(heard.size(), 1u) << "a poll that found the same status was heard:"
                                << describe(heard);
}

// A modal box changes no widget's enabled flag, so Qt itself tells readers nothing: the window
// tells each element's state as the box blocks it, and again when the box has gone.
TEST_F(AccessibleWindowTest, AModalBoxIsToldAsAStateChangeOfEachElementBothWays) {
    openWindow();
    heard.clear();
    std::vector<Heard> underTheBox;
    QTimer::singleShot(50, [&] {
        underTheBox = heard;
        heard.clear();
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    host.messageBox(u"a message", std::nullopt);
    QCoreApplication::processEvents();

    const auto stateChangedOf = [](const std::vector<Heard>& told) {
        std::vector<const QObject*> objects;
        for (const Heard& h : told)
            if (h.type == QAccessible::StateChanged)
                objects.push_back(h.object);
        return objects;
    };
    std::vector<const QObject*> every;
    for (const ControlId c : {lblts, Label2, lblStatus, lblStart, lblStop, lblRestart, lblClose})
        every.push_back(host.control(c));
    EXPECT_EQ(stateChangedOf(underTheBox), every) << describe(underTheBox);
    EXPECT_EQ(stateChangedOf(heard), every) << describe(heard);
    EXPECT_FALSE(of(lblClose)->state().disabled) << "available again";
}

} // namespace
} // namespace vc
