// The load event, the rounded outline at each DPI, dragging and the close mark.
#include "tests/unit/window/WindowFixture.h"

namespace vc::test {
namespace {

using Load = WindowTest;

// Hide, round, record the folder, show the state, then the language: the first status is in
// English and the first poll shows it translated.
TEST_F(Load, RunsItsStepsInOrder) {
    installed(scm::kRunning);
    settings.values = {{u"LFOLDER", u"C:\\Lang"}, {u"Language", u"Deutsch"}};
    files.addFile(u"C:\\Lang", u"Deutsch.txt", "Deutsch\r\nRunning=>Laeuft\r\nStart=>Los\r\n");
    host.folder = u"C:\\Tools";
    host.separator = u'\\';

    std::size_t windowCallsAtHide = 99;
    host.onHide = [&] { windowCallsAtHide = windows.calls.size(); };
    std::optional<std::vector<std::string>> atFirstRead;
    std::u16string folderAtFirstRead;
    settings.onRead = [&] {
        if (!atFirstRead) {
            atFirstRead = host.describedLog();
            folderAtFirstRead = service.AppFolder;
        }
    };
    host.load();

    EXPECT_EQ(host.hideCalls(), 1);
    EXPECT_EQ(windowCallsAtHide, 0u);
    EXPECT_EQ(windows.names(), (std::vector<std::string>{"CreateRoundRectRgn", "SetWindowRgn"}));
    EXPECT_EQ(folderAtFirstRead, u"C:\\Tools\\");
    ASSERT_TRUE(atFirstRead);
    ASSERT_FALSE(atFirstRead->empty()) << "nothing was shown before the language was read";
    EXPECT_EQ(atFirstRead->back(), "lblStatus caption Running");
    EXPECT_EQ(form.fpath, u"C:\\Lang");
    EXPECT_EQ(form.LanguageName, u"Deutsch");
    EXPECT_EQ(host.caption(lblStart), u"Los");
    EXPECT_EQ(host.caption(lblStatus), u"Running");

    host.runFor(800);
    EXPECT_EQ(host.caption(lblStatus), u"Laeuft");
}

TEST_F(Load, EnglishKeepsTheDesignedCaptions) {
    host.load();
    EXPECT_EQ(form.LanguageName, u"English");
    EXPECT_EQ(host.caption(lblts), u"Parlavo Voice Chat Server Tool");
    EXPECT_EQ(host.toolTip(lblStart), u"Start Service");
    EXPECT_EQ(host.caption(lblStatus), u"Stopped");
}

struct FolderCase {
    const char* name;
    std::u16string folder;
    char16_t separator;
    std::u16string appFolder;
};
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class AppFolder : public WindowTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(AppFolder, EndsInExactlyOneSeparator) {
    host.folder = GetParam().folder;
    host.separator = GetParam().separator;
    host.load();
    EXPECT_EQ(service.AppFolder, GetParam().appFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, AppFolder,
    ::testing::Values(FolderCase{"WindowsFolder", u"C:\\Tools", u'\\', u"C:\\Tools\\"},
                      FolderCase{"WindowsDriveRoot", u"C:\\", u'\\', u"C:\\"},
                      FolderCase{"WindowsAlreadyEnded", u"D:\\Parlavo\\", u'\\', u"D:\\Parlavo\\"},
                      FolderCase{"LinuxFolder", u"/opt/vctool", u'/', u"/opt/vctool/"},
                      FolderCase{"LinuxRoot", u"/", u'/', u"/"}),
    [](const auto& p) { return std::string(p.param.name); });

struct RoundCase {
    const char* name;
    float width, height, twipsPerPixel;
    int w, h;
};
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class MakeRound : public WindowTest, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(MakeRound, CutsTheCornersOfAWindowSizedRegion) {
    host.widthTwips = GetParam().width;
    host.heightTwips = GetParam().height;
    host.tppX = host.tppY = GetParam().twipsPerPixel;
    host.load();
    ASSERT_EQ(windows.calls.size(), 2u);
    EXPECT_EQ(windows.calls[0].args,
              (std::vector<std::int64_t>{0, 0, GetParam().w, GetParam().h, 26, 26}));
    EXPECT_EQ(windows.calls[1].name, "SetWindowRgn");
    EXPECT_EQ(windows.calls[1].args, (std::vector<std::int64_t>{0x10042, 0x5A, 1}));
}

// An exact half goes to the even neighbour: 250.5 to 250, 301.5 to 302.
INSTANTIATE_TEST_SUITE_P(Sizes, MakeRound,
                         ::testing::Values(RoundCase{"Design96Dpi", 3735, 4515, 15, 249, 301},
                                           RoundCase{"HalvesToEven", 3757.5f, 4522.5f, 15, 250,
                                                     302},
                                           RoundCase{"Design120Dpi", 3735, 4515, 12, 311, 376}),
                         [](const auto& p) { return std::string(p.param.name); });

// Moved to a monitor of another scale, the window has another size in pixels: the outline is cut
// again for it, with the same 26 pixel corners it gets at start.
TEST_F(Load, ANewDpiCutsTheOutlineAgainAtItsTwipsPerPixel) {
    host.load();
    struct Step {
        float twipsPerPixel;
        float width, height; // twips: the window's new size in pixels times its twips per pixel
        std::int64_t w, h;
    };
    for (const Step step : {Step{10, 3740, 4520, 374, 452}, Step{15, 3735, 4515, 249, 301}}) {
        windows.calls.clear();
        host.changeDpi(step.twipsPerPixel, step.width, step.height);
        ASSERT_EQ(windows.names(), (std::vector<std::string>{"CreateRoundRectRgn", "SetWindowRgn"}))
            << step.twipsPerPixel;
        EXPECT_EQ(windows.calls[0].args, (std::vector<std::int64_t>{0, 0, step.w, step.h, 26, 26}));
        EXPECT_EQ(windows.calls[1].args, (std::vector<std::int64_t>{0x10042, 0x5A, 1}));
    }
    // Once the process has been told to end, nothing more happens to the window.
    host.click(lblClose);
    windows.calls.clear();
    host.changeDpi(10, 3740, 4520);
    EXPECT_TRUE(windows.calls.empty());
}

TEST_F(Load, NoOutlineWithoutAHandleOrARegion) {
    host.handle.reset();
    form.MakeRound(host, 26);
    EXPECT_TRUE(windows.calls.empty());

    host.handle = 7;
    windows.regionToMake = 0;
    form.MakeRound(host, 26);
    EXPECT_EQ(windows.names(), (std::vector<std::string>{"CreateRoundRectRgn"}));

    windows.calls.clear();
    host.tppX = 0; // no pixel size to be had
    form.MakeRound(host, 26);
    EXPECT_TRUE(windows.calls.empty());
}

using Drag = WindowTest;

TEST_F(Drag, AnyButtonOnTheTopStripMovesTheWindow) {
    for (const int button : {1, 2, 4}) {
        windows.calls.clear();
        host.injectMouseDown(imgTop, button, 0, 100, 50);
        host.doEvents();
        ASSERT_EQ(windows.names(), (std::vector<std::string>{"ReleaseCapture", "SendMessage"}))
            << button;
        EXPECT_EQ(windows.calls[1].args, (std::vector<std::int64_t>{0x10042, 0xA1, 2, 0}));
    }
}

TEST_F(Drag, FailuresAreIgnoredAndNoMessageGoesWithoutAHandle) {
    windows.releaseCaptureResult = false;
    form.FormDrag(host);
    EXPECT_EQ(windows.names(), (std::vector<std::string>{"ReleaseCapture", "SendMessage"}));

    windows.calls.clear();
    host.handle.reset();
    form.FormDrag(host);
    EXPECT_EQ(windows.names(), (std::vector<std::string>{"ReleaseCapture"}));
}

TEST_F(Load, CloseMarkEndsTheProcessAndNothingRunsAfter) {
    installed(scm::kRunning);
    host.load();
    host.click(lblClose);
    EXPECT_TRUE(host.ended());
    const auto delivered = host.deliveries().size();
    host.runFor(20000);
    EXPECT_EQ(host.deliveries().size(), delivered);
    EXPECT_TRUE(machine.calls.empty()); // the service is left as it was
}

// A toolkit may still hand over an event that was queued when the process was told to end:
// the window does nothing with it.
TEST_F(Load, EventsDeliveredAfterTheEndDoNothing) {
    installed(scm::kRunning);
    host.load();
    host.click(lblClose);
    ASSERT_TRUE(host.ended());
    host.clearLog();
    windows.calls.clear();

    form.Timer(tmrcheck);
    form.Timer(Tmr_error);
    for (const Ctl label : {lblStart, lblStop, lblRestart, lblClose})
        form.Click(label);
    form.MouseDown(imgTop, 1, 0, 100, 50);

    EXPECT_EQ(host.describedLog(), std::vector<std::string>{});
    EXPECT_TRUE(machine.calls.empty());
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_TRUE(host.messageBoxes().empty());
}

} // namespace
} // namespace vc::test
