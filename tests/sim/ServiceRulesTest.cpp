// The simulated service manager's own rules: pending states over time and a create's checks.
#include "platform/sim/ServiceRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vc::sim {
namespace {

// Each expected figure is summed from the parts listed in the first case. For "bare" that is 36 +
// 11 for the path with its zero + 1 for the absent group + 2 for absent dependencies + 12 for
// LocalSystem + 5 for "Demo" with its zero, giving 67.
TEST(QueryConfigSize, CountsEveryStringWithItsZero) {
    struct Case {
        const char* what;
        ServiceConfig config;
        std::uint32_t expected;
    };
    // Every case gets LocalSystem as its start name, so each expected size carries the same 12 for
    // it and only the varied strings change the sum.
    const auto config = [](std::u16string path, std::optional<std::u16string> group,
                           std::optional<std::u16string> deps, std::u16string display) {
        ServiceConfig c;
        c.binaryPath = std::move(path);
        c.loadOrderGroup = std::move(group);
        c.dependencies = std::move(deps);
        c.startName = u"LocalSystem";
        c.displayName = std::move(display);
        return c;
    };
    // A one-character group adds 1 (67 to 68), and an empty group counts like none. The
    // dependencies "ab\0cde" give 3 + 4 + 1 for a final zero, in place of the 2 for none. The
    // tool's service gives 36 + 107 + 2 (group "1") + 2 + 12 + 21 = 180.
    const Case cases[] = {
        // 36 + path 10+1 + no group 1 + no dependencies 2 + LocalSystem 12 + display 4+1
        {"bare", config(u"C:\\svc.exe", std::nullopt, std::nullopt, u"Demo"), 67},
        {"group", config(u"C:\\svc.exe", u"1", std::nullopt, u"Demo"), 68},
        {"empty group", config(u"C:\\svc.exe", u"", std::nullopt, u"Demo"), 67},
        {"dependencies",
         config(u"C:\\svc.exe", std::nullopt, std::u16string(u"ab\0cde", 6), u"Demo"),
         67 - 2 + 3 + 4 + 1},
        {"trailing zeros in dependencies",
         config(u"C:\\svc.exe", std::nullopt, std::u16string(u"ab\0\0", 4), u"Demo"), 67 - 2 + 4},
        // The tool's own service, 106-character program path: 180 bytes, so the second pass
        // of the installed check asks with 216.
        {"the tool's service",
         config(u"C:\\Program Files (x86)\\Parlavo Communications\\Parlavo Voice Chat "
                u"Server\\Server Tools 1.0\\PVVoIPService.exe",
                u"1", std::nullopt, u"PV Voice Chat Server"),
         180},
    };
    for (const Case& c : cases)
        EXPECT_EQ(queryConfigSize(c.config), c.expected) << c.what;
}

TEST(FindProgram, ReadsThePathAsCreateProcessWould) {
    // "/opt/a" exists here so that the unquoted "/opt/a b/svc.exe" stops at its first space. The
    // quoted form still reaches the full path.
    const std::set<std::u16string> files = {u"/opt/a b/svc.exe", u"/opt/a", u"/srv/x.exe"};
    // findProgram touches no file system in this test: every existence check goes through this
    // set.
    const auto exists = [&](const std::u16string& p) { return files.count(p) > 0; };
    struct Case {
        std::u16string commandLine;
        std::optional<std::u16string> program;
    };
    // An unclosed quote still yields the path after it, and an empty command line yields nothing.
    const Case cases[] = {
        {u"/srv/x.exe", u"/srv/x.exe"},
        {u"/srv/x.exe --flag", u"/srv/x.exe"},
        {u"\"/opt/a b/svc.exe\" -k", u"/opt/a b/svc.exe"},
        {u"\"/opt/a b/missing.exe\"", std::nullopt},
        // Unquoted: the shortest prefix that names a file wins, as Windows runs it.
        {u"/opt/a b/svc.exe", u"/opt/a"},
        {u"/nowhere/x.exe", std::nullopt},
        {u"", std::nullopt},
        {u"\"/srv/x.exe", u"/srv/x.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findProgram(c.commandLine, exists), c.program);
}

TEST(EffectiveState, PendingStatesEndAfterTheirTimeUnlessHung) {
    struct Case {
        std::uint32_t stored;
        std::int64_t elapsed;
        Hang hang;
        std::uint32_t expected;
    };
    // Stored 2 turns to 4 at 1500 ms and stored 3 turns to 1 at 1000 ms. Only the matching hang
    // holds it: Hang::Start keeps 2 and Hang::Stop keeps 3, while the other hang does not. A
    // stored 4 or 1 stays as it is.
    const Case cases[] = {
        {2, 1499, Hang::None, 2},   {2, 1500, Hang::None, 4},    {2, 999999, Hang::Start, 2},
        {2, 1500, Hang::Stop, 4},   {3, 999, Hang::None, 3},     {3, 1000, Hang::None, 1},
        {3, 999999, Hang::Stop, 3}, {4, 999999, Hang::Start, 4}, {1, 0, Hang::None, 1},
    };
    for (const Case& c : cases) {
        // The record starts at time 1000 and the query is made at 1000 + elapsed, so the boundary
        // falls exactly at the elapsed value. For state 2 that is 1499 (still 2) against 1500 (now
        // 4).
        const RunRecord run{c.stored, 1000, c.stored == 2 ? 1500 : 1000};
        EXPECT_EQ(effectiveState(run, 1000 + c.elapsed, c.hang), c.expected)
            << c.stored << " after " << c.elapsed;
    }
}

TEST(AccessMapping, GenericRightsBecomeSpecificOnes) {
    constexpr std::uint32_t genericRead = 0x80000000u, genericExecute = 0x20000000u;
    EXPECT_EQ(mapServiceAccess(genericRead) & 0x5u, 0x5u); // query config and status
    EXPECT_EQ(mapServiceAccess(genericRead) & 0x30u, 0u);  // neither start nor stop
    EXPECT_EQ(mapServiceAccess(genericExecute) & 0x30u, 0x30u);
    EXPECT_EQ(mapServiceAccess(0x02000000u), 0xF01FFu); // MAXIMUM_ALLOWED
    EXPECT_EQ(mapManagerAccess(0) & 0x1u, 0x1u);        // connect comes with every open
    EXPECT_EQ(mapManagerAccess(0x1u) & 0x2u, 0u);
    EXPECT_EQ(mapKeyAccess(0x20019u) & 0x2u, 0u); // KEY_READ cannot set values
}

} // namespace
} // namespace vc::sim
