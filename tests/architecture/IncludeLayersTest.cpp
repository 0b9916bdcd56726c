// Every #include in the tree runs downhill: the core (service/, window/, localisation/ and the
// ports in platform/) includes no OS or toolkit header and nothing of an adapter; localisation/
// knows no window; the Qt and Win32 adapters never include each other. Each include that breaks
// a rule is named with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One include directive found in the tree: where it stands and what it names. breach() checks it
// against each rule.
struct Include {
    std::string file; // relative to the source tree
    // The directive's line in its file, counted from 1 as allIncludes() reads it.
    int line;
    std::string target; // as written between the quotes or brackets
    bool system;        // <...>
};

// The C++ standard library, C's headers as C++ has them, and GoogleTest's: what the core may
// take from outside the tree.
const std::set<std::string> kStandard = {"algorithm",
                                         "any",
                                         "array",
                                         "atomic",
                                         "bit",
                                         "bitset",
                                         "cassert",
                                         "cctype",
                                         "cerrno",
                                         "cfloat",
                                         "charconv",
                                         "chrono",
                                         "cinttypes",
                                         "climits",
                                         "cmath",
                                         "compare",
                                         "concepts",
                                         "cstddef",
                                         "cstdint",
                                         "cstdio",
                                         "cstdlib",
                                         "cstring",
                                         "ctime",
                                         "cwchar",
                                         "cwctype",
                                         "deque",
                                         "exception",
                                         "filesystem",
                                         "format",
                                         "functional",
                                         "initializer_list",
                                         "iomanip",
                                         "ios",
                                         "iosfwd",
                                         "iostream",
                                         "istream",
                                         "iterator",
                                         "limits",
                                         "list",
                                         "map",
                                         "memory",
                                         "mutex",
                                         "new",
                                         "numeric",
                                         "optional",
                                         "ostream",
                                         "queue",
                                         "random",
                                         "ranges",
                                         "ratio",
                                         "regex",
                                         "set",
                                         "span",
                                         "sstream",
                                         "stack",
                                         "stdexcept",
                                         "streambuf",
                                         "string",
                                         "string_view",
                                         "system_error",
                                         "thread",
                                         "tuple",
                                         "type_traits",
                                         "typeinfo",
                                         "unordered_map",
                                         "unordered_set",
                                         "utility",
                                         "variant",
                                         "vector",
                                         "version"};

// Root of the scanned tree, taken from the VC_SOURCE_DIR macro. Every path in an Include and every
// folder in the rules is relative to it, and the size check in the first test prints it when the
// scan finds too little.
const fs::path kRoot = VC_SOURCE_DIR;

// Turns an absolute path into the tree-relative form the rules use, with forward slashes on every
// platform, so a Windows path ending in service\Install.cpp becomes "service/Install.cpp" and a
// prefix test against "service/" can match it.
std::string inTree(const fs::path& p) {
    return fs::relative(p, kRoot).generic_string();
}

// Prefix test: rfind anchored at position 0 can only match at the start. Folders end in '/', so
// "service/Install.cpp" is under "service/" but "serviceTools/x.h" is not.
bool under(const std::string& path, const std::string& folder) {
    return path.rfind(folder, 0) == 0;
}

// Every include of every C++ source and header in the tree (builds left out).
std::vector<Include> allIncludes() {
    // Group 1 is the opening bracket or quote and group 2 the target up to the closing one. The
    // ^\s* anchor counts a directive only when it starts its line, so "// #include" in a line
    // comment is not matched, while spaces around the # are allowed.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    // Walks every entry below the root. Unwanted folders are pruned as they are met, so nothing
    // inside them is read at all.
    for (auto it = fs::recursive_directory_iterator(kRoot);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Folders named build, and hidden ones whose names start with '.', are pruned.
        // disable_recursion_pending stops the iterator from descending into the folder it stands
        // on, and continue skips the folder entry itself.
        if (it->is_directory() && (name == "build" || name.front() == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        // Only .cpp, .h, .c and .in files are read; directories that were not pruned and every
        // other file are passed over.
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".in"))
            continue;
        std::ifstream in(it->path());
        std::string text;
        // Numbering starts at 1 so that a failure's file:line points at the directive itself.
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (std::regex_search(text, m, include))
                found.push_back({inTree(it->path()), line, m[2], m[1] == "<"});
        }
    }
    return found;
}

// A layering rule: the files it holds for and what they may not include. Quoted includes are
// checked against mayNotUse; angle-bracket includes are checked against kStandard, but only when
// standardOnly is set.
struct Rule {
    const char* what;
    std::vector<std::string> from;      // folders (or files) the rule holds for
    std::vector<std::string> mayNotUse; // folders their quoted includes must not come from
    bool standardOnly;                  // no <...> include but the standard library's
};

const std::vector<Rule> kRules = {
    {"the core includes no OS or toolkit header",
     {"service/", "window/", "localisation/", "platform/*"},
     {},
     true},
    {"the core includes no adapter, program, tool or test",
     {"service/", "window/", "localisation/", "platform/*"},
     {"platform/qt/", "platform/win32/", "platform/posix/", "platform/sim/", "app/", "tools/",
      "tests/", "bench/", "fuzz/"},
     false},
    {"localisation knows texts, languages and files, not the window",
     {"localisation/"},
     {"window/"},
     false},
    {"the service modules know no window and no texts",
     {"service/"},
     {"window/", "localisation/"},
     false},
    {"the Qt adapter never includes the Windows one", {"platform/qt/"}, {"platform/win32/"}, false},
    {"the Windows adapter never includes the Linux ones",
     {"platform/win32/"},
     {"platform/qt/", "platform/posix/", "platform/sim/"},
     false},
};

// "platform/*" is platform/'s own files, not its sub-folders.
bool ruleCovers(const Rule& rule, const std::string& file) {
    for (const std::string& from : rule.from) {
        if (from == "platform/*") {
            // "platform/" is 9 characters long, so a '/' found from index 9 on can only belong to
            // a sub-folder. "platform/FormHost.h" is covered; "platform/qt/QtFormHost.cpp" has a
            // '/' at index 11 and is not.
            if (under(file, "platform/") && file.find('/', 9) == std::string::npos)
                return true;
        } else if (under(file, from)) {
            return true;
        }
    }
    return false;
}

// What an include breaks of a rule, or empty.
std::string breach(const Rule& rule, const Include& inc) {
    // A rule says nothing about files outside its from list, whatever they include.
    if (!ruleCovers(rule, inc.file))
        return {};
    // A system include breaks a rule only when the rule is standardOnly and the name is missing
    // from kStandard. So <QWidget> from window/ breaks the first rule, while <optional> breaks
    // none, and no other rule looks at <...> at all.
    if (inc.system)
        return rule.standardOnly && !kStandard.count(inc.target) ? "<" + inc.target + ">" : "";
    // The target is compared as written. Only a path spelled from the tree root, such as
    // "platform/qt/QtFormHost.h", can fall under a forbidden folder. The returned text is quoted
    // so the failure message shows the include as it appeared.
    for (const std::string& folder : rule.mayNotUse)
        if (under(inc.target, folder))
            return "\"" + inc.target + "\"";
    return {};
}

// Checks the real tree against every rule.
TEST(IncludeLayers, EveryIncludeRunsDownhill) {
    const std::vector<Include> includes = allIncludes();
    // The tree was found and read: an empty list would pass every rule.
    ASSERT_GT(includes.size(), 100u) << "read from " << kRoot;
    // Each breach is reported with ADD_FAILURE, which does not stop the test, so one run lists
    // them all. An include that breaks two rules is reported once for each rule.
    for (const Rule& rule : kRules)
        for (const Include& inc : includes)
            if (const std::string wrong = breach(rule, inc); !wrong.empty())
                ADD_FAILURE() << inc.file << ":" << inc.line << ": includes " << wrong << ": "
                              << rule.what;
}

// The rules themselves, on includes made up for the purpose: each breaks exactly one.
TEST(IncludeLayers, EachRuleCatchesWhatItForbids) {
    // Each case pairs a made-up include with the text of the single rule it should break; null
    // means it should break none.
    const struct {
        Include include;
        const char* broken; // the rule it breaks, or null
    } cases[] = {
        {{"window/frmVctool.cpp", 1, "QWidget", true}, kRules[0].what},
        {{"service/Install.cpp", 1, "windows.h", true}, kRules[0].what},
        {{"platform/FormHost.h", 1, "unistd.h", true}, kRules[0].what},
        {{"window/frmVctool.cpp", 1, "optional", true}, nullptr},
        {{"window/frmVctool.cpp", 1, "platform/qt/QtFormHost.h", false}, kRules[1].what},
        {{"platform/Text.cpp", 1, "platform/sim/SimMachine.h", false}, kRules[1].what},
        {{"localisation/TextLookup.cpp", 1, "window/frmVctool.h", false}, kRules[2].what},
        {{"service/Install.cpp", 1, "localisation/TextLookup.h", false}, kRules[3].what},
        {{"window/frmVctool.cpp", 1, "service/Install.h", false}, nullptr},
        {{"platform/qt/QtFormHost.cpp", 1, "platform/win32/WinApi.h", false}, kRules[4].what},
        {{"platform/win32/Win32Dpi.cpp", 1, "platform/posix/UniqueFd.h", false}, kRules[5].what},
        {{"platform/win32/Win32Dpi.cpp", 1, "windows.h", true}, nullptr},
        {{"platform/qt/QtFormHost.cpp", 1, "window/ControlRules.h", false}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> broken;
        for (const Rule& rule : kRules)
            if (!breach(rule, c.include).empty())
                broken.push_back(rule.what);
        // An empty expectation means the include must break no rule at all.
        const std::vector<std::string> expected =
            c.broken ? std::vector<std::string>{c.broken} : std::vector<std::string>{};
        EXPECT_EQ(broken, expected) << c.include.file << " including " << c.include.target;
    }
}

} // namespace
