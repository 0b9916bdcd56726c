// The window in French, put together as vctool puts it on Linux: the real window logic on the Qt
// toolkit (offscreen), the simulated machine, the user's INI settings naming the shipped language
// folder, the real file system and the windows-1252 code page. What it shows is read back through
// the toolkit and compared with lang/French.txt.
#include "localisation/TextLookup.h"
#include "platform/Clock.h"
#include "platform/posix/IconvCodePage.h"
#include "platform/posix/IniSettingsStore.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/qt/QtAccessible.h"
#include "platform/qt/QtFormHost.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"
#include "tests/linux/qt/EventWait.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vc {
namespace {

namespace fs = std::filesystem;

std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

// The shipped French file, decoded as the tool decodes it: the source of the expected texts.
std::u16string shippedFrench() {
    std::ifstream in(std::string(VC_LANG_DIR) + "/French.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return IconvCodePage("windows-1252").decode(std::as_bytes(std::span(bytes)));
}

// A private $XDG_CONFIG_HOME whose Parlavo settings choose French from the shipped folder; the
// variable is put back as it was afterwards.
class FrenchSettings {
public:
    FrenchSettings() {
        std::string pattern = (fs::temp_directory_path() / "vc-french-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            home_ = pattern;
        fs::create_directories(home_ / "Parlavo");
        std::ofstream(home_ / "Parlavo" / "settings.ini")
            << "[Options]\nLFOLDER=" << VC_LANG_DIR << "\nLanguage=French\n";
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    }
    ~FrenchSettings() {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        remove();
    }
    FrenchSettings(const FrenchSettings&) = delete;
    FrenchSettings& operator=(const FrenchSettings&) = delete;

    void remove() {
        std::error_code ignored;
        if (!home_.empty())
            fs::remove_all(home_, ignored);
    }

private:
    fs::path home_;
    std::optional<std::string> saved_;
};

class FrenchWindowTest : public testing::Test {
protected:
    void openWindow() {
        host.open(form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.form()));
    }
    // T(x): the text shown for the English x, by the lookup over the shipped file.
    std::u16string T(std::u16string_view english) const {
        std::u16string copy(english);
        return lookupText(french, copy);
    }
    std::u16string status() const { return host.caption(lblStatus); }

    const std::u16string french = shippedFrench();
    FrenchSettings config;
    ManualClock clock;
    std::unique_ptr<sim::SimMachine> machine = sim::SimMachine::inMemory(clock);
    NTServiceControl service{*machine};
    Install install{*machine};
    const IniSettingsStore settings{IniSettingsStore::configHomeFromEnvironment()};
    PosixFileSystem files;
    const IconvCodePage codePage{"windows-1252"};
    QtFormHost host{frmVctoolDesign()};
    frmVctool form{host, host, service, install, settings, files, codePage};
};

TEST_F(FrenchWindowTest, CaptionsAndTooltipsAreTheShippedFrenchTexts) {
    openWindow();
    EXPECT_EQ(form.LanguageName, u"French");
    EXPECT_EQ(form.LanguageText, french);

    struct Case {
        ControlId control;
        bool toolTip;
        std::u16string expected;
    };
    const Case cases[] = {
        {lblts, false, u"Parlavo " + T(u"Voice Chat Server") + u" " + T(u"Tool")},
        {Label2, false, T(u"Service") + u" " + T(u"Status")},
        {lblStart, false, T(u"Start")},
        {lblStart, true, T(u"Start") + u" " + T(u"Service")},
        {lblStop, false, T(u"Stop")},
        {lblStop, true, T(u"Stop") + u" " + T(u"Service")},
        {lblRestart, false, T(u"Restart")},
        {lblRestart, true, T(u"Restart") + u" " + T(u"Service")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "control " << c.control << (c.toolTip ? " tooltip" : ""));
        EXPECT_EQ(c.toolTip ? host.toolTip(c.control) : host.caption(c.control), c.expected);
    }
    // The words as a French reader sees them, so that an empty lookup cannot pass.
    EXPECT_EQ(host.caption(lblts), u"Parlavo Serveur de chat vocal \u2013 outil");
    EXPECT_EQ(host.caption(Label2), u"Service : \u00e9tat");
    EXPECT_EQ(host.caption(lblStop), u"Arr\u00eater");
    EXPECT_EQ(host.toolTip(lblRestart), u"Relancer Service");
}

TEST_F(FrenchWindowTest, StatusIsEnglishUntilTheFirstPollThenFrench) {
    host.open(form); // no event is processed before it returns, so no tick has come yet
    const std::u16string first = status();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.form()));
    ASSERT_TRUE(test::waitUntil([&] { return status() != first; }))
        << "the status line never changed from the load event's text";
    EXPECT_EQ(first, u"Stopped");
    EXPECT_EQ(status(), T(u"Stopped"));
    EXPECT_EQ(status(), u"Arr\u00eat\u00e9");
}

TEST_F(FrenchWindowTest, ReadersHearTheCommandsInFrench) {
    std::vector<std::pair<QObject*, QAccessible::Event>> heard;
    QtAccessible::setEventHook(
        [&](QAccessibleEvent& e) { heard.emplace_back(e.object(), e.type()); });
    struct Unhook {
        ~Unhook() { QtAccessible::setEventHook({}); }
    } unhook;
    openWindow();

    struct Case {
        ControlId control;
        std::u16string name, description;
    };
    const Case cases[] = {
        {lblStart, T(u"Start"), T(u"Start") + u" " + T(u"Service")},
        {lblStop, u"Arr\u00eater", T(u"Stop") + u" " + T(u"Service")},
        {lblRestart, T(u"Restart"), u"Relancer Service"},
        {lblClose, u"Close", u""}, // its tooltip is never translated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control);
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(host.control(c.control));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(u16(button->text(QAccessible::Name)), c.name);
        EXPECT_EQ(u16(button->text(QAccessible::Description)), c.description);
        // The load event translated them: a reader that was listening heard both changes.
        const bool translated = c.control != lblClose;
        const auto heardOf = [&](QAccessible::Event type) {
            return std::count(heard.begin(), heard.end(),
                              std::pair(static_cast<QObject*>(host.control(c.control)), type));
        };
        EXPECT_EQ(heardOf(QAccessible::NameChanged), translated ? 1 : 0);
        EXPECT_EQ(heardOf(QAccessible::DescriptionChanged), translated ? 1 : 0);
    }
}

using FrenchWindowDeathTest = FrenchWindowTest;

// The message shows in a modal box and the process then ends, so it runs in a child process that
// reports what the box showed on its standard error.
TEST_F(FrenchWindowDeathTest, MissingFileMessageIsFrenchThenTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = QCoreApplication::applicationDirPath().toStdString();
    ASSERT_FALSE(fs::exists(folder / "PVVoIPService.exe") && fs::exists(folder / "QuorlaVoIP.xml"))
        << folder << " holds the service files";
    const std::u16string expected =
        T(u"Unable to Start due to a dependency file missing. Please re-install Korrimat Tool");
    ASSERT_EQ(expected, u"D\u00e9marrage impossible : un fichier n\u00e9cessaire est manquant. "
                        u"Veuillez r\u00e9installer Korrimat Tool");

    const auto clickStart = [&] {
        openWindow();
        config.remove(); // read by the load event; the ending process leaves nothing behind
        QElapsedTimer waited;
        waited.start();
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (waited.elapsed() > 10000) {
                    std::fputs("no message box\n", stderr);
                    std::_Exit(2);
                }
                return;
            }
            reader.stop();
            std::fprintf(stderr, "box [%s]: %s\n", box->windowTitle().toUtf8().constData(),
                         box->text().toUtf8().constData());
            if (u16(box->windowTitle()) == u"Parlavo" && u16(box->text()) == expected)
                std::fputs("titled Parlavo, in French; OK pressed\n", stderr);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok == nullptr) {
                std::fputs("the box has no OK button\n", stderr);
                std::_Exit(2);
            }
            ok->click();
        });
        reader.start(10);
        QWidget* start = host.control(lblStart);
        QTest::mouseClick(host.form()->windowHandle(), Qt::LeftButton, {},
                          start->mapTo(host.form(), start->rect().center()));
        std::fputs("the process went on after the message\n", stderr);
    };
    EXPECT_EXIT(clickStart(), testing::ExitedWithCode(0), "titled Parlavo, in French; OK pressed");
}

} // namespace
} // namespace vc
