// What a screen reader sees of the window and what its press does, on the forms double.
#include "window/AccessibleForm.h"
#include "tests/unit/window/WindowFixture.h"

#include <ostream>

namespace vc {

// Google Test finds this through argument-dependent lookup in namespace vc and uses it to print an
// element in a failed comparison. The role is turned into an integer and used to index roles, so
// the array's order must follow the order of AccessibleRole's values. The enabled field is not
// printed; the field named available is.
void PrintTo(const AccessibleElement& e, std::ostream* os) {
    static const char* const roles[] = {"static text", "push button", "graphic"};
    *os << "{control " << e.control << ", " << roles[static_cast<int>(e.role)] << ", name \""
        << toUtf8(e.name) << "\", description \"" << toUtf8(e.description) << "\", "
        << (e.available ? "available" : "unavailable") << (e.pressable ? ", pressable" : "")
        << (e.live ? ", live" : "") << "}";
}

// Prints an event as, for example, "name of #2". As with roles, kinds is indexed by the kind's
// integer value, so its order must follow the order of AccessibleEvent::Kind.
void PrintTo(const AccessibleEvent& e, std::ostream* os) {
    static const char* const kinds[] = {"name", "description", "enabled", "blocked"};
    *os << kinds[static_cast<int>(e.kind)] << " of #" << e.index;
}

namespace test {
namespace {

using Role = AccessibleRole;
using Kind = AccessibleEvent::Kind;

// Adds an AccessibleForm over the window fixture's host, with helpers that turn control ids into
// the model's element indices. Most checks go by control id, so a change in the exposed order
// breaks only the test that spells that order out.
class Accessible : public WindowTest {
protected:
    // Takes a snapshot of every exposed element in index order, so one comparison can check the
    // whole list, or the state of every element at one moment, such as under a message box.
    std::vector<AccessibleElement> elements() const {
        std::vector<AccessibleElement> all;
        for (std::size_t i = 0; i < model.count(); ++i)
            all.push_back(model.element(i));
        return all;
    }
    // If the control is not exposed, this records a non-fatal failure and returns a default
    // element. The test then goes on, and its field checks fail against that element.
    AccessibleElement of(ControlId control) const {
        const auto index = model.indexOf(control);
        if (!index) {
            ADD_FAILURE() << "control " << control << " is not exposed";
            return {};
        }
        return model.element(*index);
    }
    // Returns 999 for a control that is not exposed. That lies past the count of exposed elements,
    // so a press from there returns NoAction, as the press at model.count() does further down.
    std::size_t at(ControlId control) const { return model.indexOf(control).value_or(999); }
    // Presses by control id by way of its element index.
    PressResult press(ControlId control) { return model.press(at(control)); }

    // The boxes the design gives, in pixels at 96 DPI.
    static PixelBox designBox(ControlId control) {
        // Positions in the design are in twips. At 96 DPI there are 15 twips to a pixel, so a left
        // edge of 3600 twips becomes 240 px. Integer division drops any remainder. A control that
        // is not in the design gives an empty box.
        const ControlDesign* d = frmVctoolDesign().control(control);
        if (d == nullptr)
            return {};
        // The box is built as left, top, right and bottom, where right and bottom are the left
        // edge plus the width and the top edge plus the height.
        return {d->left / 15, d->top / 15, (d->left + d->width) / 15, (d->top + d->height) / 15};
    }

    // The model is built once for each test from the design and the fake host. The tests change
    // controls only through host calls, and the model reports on those calls.
    AccessibleForm model{frmVctoolDesign(), host};
};

// Builds an expected element. The value of pressable comes from the role alone, and enabled is set
// equal to available, because none of these expected elements is under a message box.
AccessibleElement element(ControlId control, Role role, std::u16string name,
                          std::u16string description, bool available, bool live = false) {
    AccessibleElement e;
    e.control = control;
    e.role = role;
    e.name = std::move(name);
    e.description = std::move(description);
    e.enabled = available; // nothing is blocked in these
    e.available = available;
    e.pressable = role == Role::PushButton;
    e.live = live;
    return e;
}

// With nothing installed, the order is the three texts, then the commands, then the close mark.
// Only the status text is live.
TEST_F(Accessible, ShowsTheTextsThenTheCommandsThenTheCloseMark) {
    host.load(); // not installed: Start alone is available

    EXPECT_EQ(model.name(), u"Korrimat Status Tool");
    EXPECT_EQ(elements(),
              (std::vector<AccessibleElement>{
                  element(lblts, Role::StaticText, u"Parlavo Voice Chat Server Tool", u"", true),
                  element(Label2, Role::StaticText, u"Service Status", u"", true),
                  element(lblStatus, Role::StaticText, u"Stopped", u"", true, true),
                  element(lblStart, Role::PushButton, u"Start", u"Start Service", true),
                  element(lblStop, Role::PushButton, u"Stop", u"Stop Service", false),
                  element(lblRestart, Role::PushButton, u"Restart", u"Restart Service", false),
                  element(lblClose, Role::PushButton, u"Close", u"", true),
              }));
    // Pictures and rules are decoration.
    for (const ControlId decoration : {imgTop, Image1, Line1, Line2, Line3})
        EXPECT_FALSE(model.indexOf(decoration)) << "control " << decoration;
}

TEST_F(Accessible, NamesAndDescriptionsFollowTheTranslation) {
    // The settings point to a language folder and name a language. The file's first line names the
    // language, and each later line maps an English word to its translation with "=>".
    installed(scm::kRunning);
    settings.values = {{u"LFOLDER", u"C:\\Lang"}, {u"Language", u"Deutsch"}};
    files.addFile(u"C:\\Lang", u"Deutsch.txt",
                  "Deutsch\r\nRunning=>Laeuft\r\nStart=>Los\r\nService=>Dienst\r\n"
                  "Stop=>Halt\r\nClose=>Zu\r\n");
    host.load();
    // The first poll reads the running service, so the status text takes the translated "Running".
    firstPoll();

    EXPECT_EQ(of(Label2).name, u"Dienst Status");
    EXPECT_EQ(of(lblStatus).name, u"Laeuft");
    EXPECT_EQ(of(lblStart).name, u"Los");
    // A command's description is its translated verb followed by the translated "Service", which
    // gives "Los" plus "Dienst" here.
    EXPECT_EQ(of(lblStart).description, u"Los Dienst");
    EXPECT_EQ(of(lblStop).description, u"Halt Dienst");
    EXPECT_EQ(of(lblClose).name, u"Close"); // its tooltip is never translated
}

TEST_F(Accessible, AvailabilityFollowsTheEnabledFlags) {
    installed(scm::kRunning);
    host.load();
    EXPECT_FALSE(of(lblStart).available);
    EXPECT_TRUE(of(lblStop).available);
    EXPECT_TRUE(of(lblRestart).available);

    host.click(lblStop); // waits for the stop; every command is off meanwhile
    EXPECT_FALSE(of(lblStop).available);
    // Runs virtual time until a poll has seen the stop finish and has made Start available.
    host.runUntil([&] { return of(lblStart).available; });
    EXPECT_FALSE(of(lblStop).available);
    EXPECT_FALSE(of(lblRestart).available);
}

// Each case makes one change and then reads that control's changes right away. The changes are
// read out once, so the cases build on each other: the second one sets the caption the first one
// set, and it expects nothing.
TEST_F(Accessible, TellsOfWhatChangedAndOnlyOnce) {
    struct Case {
        const char* what;
        std::function<void()> change;
        ControlId control;
        std::vector<AccessibleEvent> events;
    };
    const std::vector<Case> cases = {
        {"status shown",
         [&] { host.setCaption(lblStatus, u"Running"); },
         lblStatus,
         {{at(lblStatus), Kind::NameChanged}}},
        {"the same status again", [&] { host.setCaption(lblStatus, u"Running"); }, lblStatus, {}},
        {"caption of a command",
         [&] { host.setCaption(lblStart, u"Go"); },
         lblStart,
         {{at(lblStart), Kind::NameChanged}}},
        {"tooltip of a command",
         [&] { host.setToolTip(lblStop, u"Halt it"); },
         lblStop,
         {{at(lblStop), Kind::DescriptionChanged}}},
        {"tooltip of the close mark names it",
         [&] { host.setToolTip(lblClose, u"Shut"); },
         lblClose,
         {{at(lblClose), Kind::NameChanged}}},
        {"disabled",
         [&] { host.setEnabled(lblRestart, false); },
         lblRestart,
         {{at(lblRestart), Kind::EnabledChanged}}},
        {"disabled again", [&] { host.setEnabled(lblRestart, false); }, lblRestart, {}},
        {"enabled",
         [&] { host.setEnabled(lblRestart, true); },
         lblRestart,
         {{at(lblRestart), Kind::EnabledChanged}}},
        {"fore colour: nothing a reader hears",
         [&] { host.setForeColor(lblStop, kCommandGrey); },
         lblStop,
         {}},
        {"decoration", [&] { host.setEnabled(imgTop, false); }, imgTop, {}},
    };
    // The cases run in order on one model. Moving a case changes what a repeat such as "disabled
    // again" sees.
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(model.changesOf(c.control), c.events) << c.what;
    }
}

// The load gives one name change for the status text, and one enabled change for Start, which goes
// off while the service runs. Reading those changes clears them for what follows.
TEST_F(Accessible, EachPollThatChangesNothingIsSilent) {
    installed(scm::kRunning);
    host.load();
    EXPECT_EQ(model.changesOf(lblStatus),
              (std::vector<AccessibleEvent>{{at(lblStatus), Kind::NameChanged}}));
    EXPECT_EQ(model.changesOf(lblStart),
              (std::vector<AccessibleEvent>{{at(lblStart), Kind::EnabledChanged}}));
    // Polls come every 800 ms, so 2400 ms gives three of them, and each writes the same values
    // again.
    host.runFor(2400); // three polls that set every property again
    for (const ControlId c : {lblStatus, lblStart, lblStop, lblRestart})
        EXPECT_TRUE(model.changesOf(c).empty()) << "control " << c;
}

// The press only posts the click, so the machine sees no call until the events are pumped. With
// both files present and nothing installed, the click creates the service and then starts it.
TEST_F(Accessible, APressRunsTheCommandAsAClickWould) {
    withBothFiles();
    host.load();
    ASSERT_EQ(press(lblStart), PressResult::Posted);
    EXPECT_TRUE(machine.calls.empty()) << "the press must not run inside the reader's call";

    host.doEvents();
    ASSERT_FALSE(host.deliveries().empty());
    EXPECT_EQ(host.deliveries().back().kind, Delivery::Kind::Click);
    EXPECT_EQ(host.deliveries().back().id, lblStart);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"create", "start"}));
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

// The status text, a disabled command and the index one past the last element all refuse a press.
// In 1000 ms of virtual time, one poll runs, at 800 ms.
TEST_F(Accessible, APressOnWhatCannotBePressedDoesNothing) {
    installed(scm::kRunning);
    host.load();
    machine.calls.clear();
    const auto delivered = host.deliveries().size();

    EXPECT_EQ(press(lblStart), PressResult::Unavailable); // disabled while running
    EXPECT_EQ(press(lblStatus), PressResult::NoAction);   // text
    EXPECT_EQ(model.press(model.count()), PressResult::NoAction);
    host.runFor(1000);

    EXPECT_EQ(host.deliveries().size() - delivered, 1u) << "only the poll should have run";
    EXPECT_TRUE(machine.calls.empty());
    EXPECT_EQ(serviceState(), scm::kRunning);
}

// While a message box is open the window takes no click, so nothing of it can be pressed; the
// watchdog's box, say, while its polls have stopped.
TEST_F(Accessible, UnderAMessageBoxNothingIsAvailable) {
    // onMessageBox runs while the box is open. The snapshot and the press inside it show the
    // window as a reader finds it under the box.
    installed(scm::kRunning);
    host.load();
    std::vector<AccessibleElement> underTheBox;
    PressResult pressed = PressResult::Posted;
    host.onMessageBox = [&](const MessageBoxCall&) {
        underTheBox = elements();
        pressed = press(lblStop);
    };
    host.messageBox(u"a message", std::nullopt);

    EXPECT_EQ(pressed, PressResult::Unavailable);
    ASSERT_EQ(underTheBox.size(), model.count());
    for (const AccessibleElement& e : underTheBox)
        EXPECT_FALSE(e.available) << "control " << e.control << " under the box";
    EXPECT_TRUE(of(lblStop).available) << "available again once the box is closed";
    EXPECT_EQ(serviceState(), scm::kRunning);
}

// A reader is told why a command stopped taking presses: blocked by the box, not greyed out;
// and told again when the box has gone. A command greyed out meanwhile is told as that.
TEST_F(Accessible, ABoxTellsEachElementItIsBlockedAndThenFreedAgain) {
    // The box closes after 10 ms, well before the next 800 ms poll, so nothing but the box and the
    // handler changes the flags.
    installed(scm::kRunning);
    host.load();
    model.changesOfAll(); // what the load changed, told already
    const auto allChanges = [&] { return model.changesOfAll(); };
    std::vector<AccessibleEvent> underTheBox;
    host.messageBoxOpenMs = 10; // closed before a poll could set the flags again
    host.onMessageBox = [&](const MessageBoxCall&) {
        underTheBox = allChanges();
        host.setEnabled(lblRestart, false);
    };
    host.messageBox(u"a message", std::nullopt);
    const std::vector<AccessibleEvent> afterTheBox = allChanges();

    // Opening the box gives one BlockedChanged for each element, in index order. Closing it gives
    // the same again.
    std::vector<AccessibleEvent> blocked, freed;
    for (std::size_t i = 0; i < model.count(); ++i) {
        blocked.push_back({i, Kind::BlockedChanged});
        freed.push_back({i, Kind::BlockedChanged});
    }
    // The freed list has one entry for each index, so inserting at lblRestart's index puts its
    // EnabledChanged just before its own BlockedChanged. If lblRestart is index 5, the list reads
    // blocked 0 to 4, enabled 5, then blocked 5 and 6.
    freed.insert(freed.begin() + static_cast<std::ptrdiff_t>(at(lblRestart)),
                 {at(lblRestart), Kind::EnabledChanged});
    EXPECT_EQ(underTheBox, blocked);
    EXPECT_EQ(afterTheBox, freed);
}

// The press is posted, and the label is disabled before the click is delivered, so the delivery is
// dropped and no Click appears.
TEST_F(Accessible, APressOnALabelDisabledBeforeItArrivesIsDropped) {
    installed(scm::kRunning);
    host.load();
    ASSERT_EQ(press(lblStop), PressResult::Posted);
    host.setEnabled(lblStop, false); // a refresh got there first
    host.doEvents();
    for (const Delivery& d : host.deliveries())
        EXPECT_NE(d.kind, Delivery::Kind::Click);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

// The stop never finishes, so the Close pressed 3000 ms later is delivered inside the Stop's wait,
// two handlers deep, and ends the window.
TEST_F(Accessible, APressDuringAStopsWaitRunsNestedInIt) {
    installed(scm::kRunning);
    host.load();
    sim->setHang(sim::Hang::Stop);
    host.schedule(clock.nowMs() + 3000, [&] { EXPECT_EQ(press(lblClose), PressResult::Posted); });
    host.click(lblStop); // waits for ever: the stop hangs

    EXPECT_TRUE(host.ended());
    ASSERT_FALSE(host.deliveries().empty());
    const Delivery& last = host.deliveries().back();
    EXPECT_EQ(last.kind, Delivery::Kind::Click);
    EXPECT_EQ(last.id, lblClose);
    EXPECT_EQ(last.depth, 2) << "the close should run inside the waiting Stop";
}

// Restart's start is refused, so it waits for a run that never comes, until Start is pressed:
// exactly as a click on Start would, it runs inside the wait and gets the service going.
TEST_F(Accessible, AStartPressedDuringARestartsWaitRunsInsideIt) {
    // The Restart's start is refused once, so the Restart keeps waiting. The Start pressed at 5000
    // ms runs at depth 2 inside that wait and gets the service running, which enables Restart
    // again.
    installed(scm::kRunning);
    machine.refuseNextStarts = 1;
    firstPoll();
    host.schedule(5000, [&] { EXPECT_EQ(press(lblStart), PressResult::Posted); });
    host.click(lblRestart);

    EXPECT_EQ(host.clicksWithDepth(),
              (std::vector<std::pair<ControlId, int>>{{lblRestart, 1}, {lblStart, 2}}));
    EXPECT_EQ(serviceState(), scm::kRunning);
    EXPECT_TRUE(host.enabled(lblRestart));
}

// The points are in pixels and are checked against the design's boxes. Where the close mark and
// the title overlap, at y 25, the close mark is found. The logo's area finds nothing, because
// decoration is not exposed.
TEST_F(Accessible, APointFindsWhatTheMouseWould) {
    struct Case {
        const char* where;
        int x, y;
        std::optional<ControlId> control;
    };
    const Case cases[] = {
        {"close mark", 240, 20, lblClose},
        {"close mark's bottom row, under the title's top row", 240, 25, lblClose},
        {"title", 120, 40, lblts},
        {"status", 120, 170, lblStatus},
        {"Start", 40, 280, lblStart},
        {"Restart", 200, 280, lblRestart},
        {"logo: decoration", 30, 40, std::nullopt},
        {"outside", 300, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = model.elementAt(c.x, c.y, designBox);
        if (!c.control) {
            EXPECT_FALSE(found) << c.where;
            continue;
        }
        ASSERT_TRUE(found) << c.where;
        EXPECT_EQ(model.element(*found).control, *c.control) << c.where;
    }
}

// Next and Previous follow the reading order and find nothing past either end. Up, Down, Left and
// Right go by the boxes on screen, so Stop has nothing below it and Restart has nothing to its
// right.
TEST_F(Accessible, NavigatesInReadingOrderAndAcrossTheScreen) {
    using Dir = NavigateDirection;
    struct Case {
        ControlId from;
        Dir direction;
        std::optional<ControlId> to;
    };
    const Case cases[] = {
        {lblts, Dir::Next, Label2},           {lblRestart, Dir::Next, lblClose},
        {lblClose, Dir::Next, std::nullopt},  {lblts, Dir::Previous, std::nullopt},
        {lblStart, Dir::Previous, lblStatus}, {lblts, Dir::Down, Label2},
        {lblStart, Dir::Right, lblStop},      {lblRestart, Dir::Right, std::nullopt},
        {lblStop, Dir::Left, lblStart},       {lblStart, Dir::Up, lblStatus},
        {lblClose, Dir::Down, std::nullopt},  {lblStop, Dir::Down, std::nullopt},
        {lblStatus, Dir::Up, Label2},
    };
    for (const Case& c : cases) {
        // The starting element is given by its index, which at() looks up from the control id.
        const auto found = model.navigate(at(c.from), c.direction, designBox);
        const std::string what = "from control " + std::to_string(c.from) + " direction " +
                                 std::to_string(static_cast<int>(c.direction));
        if (!c.to) {
            EXPECT_FALSE(found) << what;
            continue;
        }
        ASSERT_TRUE(found) << what;
        EXPECT_EQ(model.element(*found).control, *c.to) << what;
    }
}

} // namespace
} // namespace test
} // namespace vc
