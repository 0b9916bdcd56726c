// The vcsim program as a person or a script uses it: its verbs, its output in the layout of
// Windows' sc and reg, and its exit codes. Each case runs the built binary on a file of its own.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn can hand the test's own environment to the child, which is how
// VCSIM_MACHINE reaches it in the case that sets it.
extern char** environ;

namespace vc::sim {
namespace {

using test::TempFolder;

// The result of one run. exitCode stays -1 when the child could not be spawned or did not exit
// normally; out and err hold everything written to stdout and stderr.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a whole file into a string. A file that cannot be opened gives an empty string, because
// the stream buffer yields no characters.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case gets a fresh TempFolder. Its machine file and program file therefore start absent or
// new, and they are removed with the folder when the case ends.
class Vcsim : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp leaves the path empty on failure, and every file name would then be rooted at
        // "/". The case stops here instead.
        ASSERT_FALSE(folder.path().empty());
        machine = folder.file("machine.db");
        // The program file must exist for "sc start" to succeed.
        // MissingProgramCreatesButDoesNotStart names a file that was never written to get error 2
        // instead.
        program = folder.file("PVVoIPService.exe");
        std::ofstream(program) << "MZ";
    }

    // vcsim --machine FILE args...
    Outcome vcsim(std::vector<std::string> args) {
        // Every call through vcsim names this case's machine file first. runRaw is used directly
        // only where the option itself is under test.
        args.insert(args.begin(), {"--machine", machine});
        return runRaw(args);
    }

    Outcome runRaw(const std::vector<std::string>& args) {
        // VCSIM_PATH names the binary under test and becomes argv[0], which posix_spawn also uses
        // as the path, with no PATH search.
        std::vector<std::string> all{VCSIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must outlive the spawn. The list ends with a
        // null pointer, as exec requires.
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Both capture files are reused by every run in a case. O_TRUNC empties them each time, so
        // an Outcome never sees an earlier run's output.
        const std::string outPath = folder.file("out.txt"), errPath = folder.file("err.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These file actions take effect in the child before exec: fd 1 and fd 2 are reopened onto
        // the capture files.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Outcome run;
        // A nonzero result means the child never ran. The Outcome then comes back with exitCode -1
        // and empty text, without waiting.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return run;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal also reports -1, which stays distinct from the exit codes 0
        // to 3 that the program itself uses.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = slurp(outPath);
        run.err = slurp(errPath);
        return run;
    }

    void createService() {
        // As with sc, each "key=" and its value are separate arguments. The display name with
        // spaces passes as one argv element, so no quoting is needed.
        const Outcome created = vcsim({"sc", "create", "ParlavoVC", "binPath=", program,
                                       "DisplayName=", "PV Voice Chat Server", "start=", "auto"});
        ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    }

    // Returns only the STATE line, without its newline. When the output has no STATE line, for
    // example after a failed query, the whole output comes back, so a failing comparison shows
    // what was printed.
    std::string stateLine(const std::string& name = "ParlavoVC") {
        const Outcome query = vcsim({"sc", "query", name});
        // The eight leading spaces tie the match to the indented field of a query block, not to
        // any other text containing STATE.
        const auto at = query.out.find("        STATE ");
        // If the line has no newline after it, npos minus at is huge, and substr simply takes the
        // rest of the output.
        return at == std::string::npos ? query.out
                                       : query.out.substr(at, query.out.find('\n', at) - at);
    }

    TempFolder folder;
    std::string machine;
    std::string program;
};

// A freshly created service is STOPPED with exit code 1077. The program prints it in decimal and
// in hex: 0x435 = 4*256 + 3*16 + 5 = 1077.
TEST_F(Vcsim, QueryShowsStateAsScDoes) {
    createService();
    const Outcome query = vcsim({"sc", "query", "ParlavoVC"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_EQ(query.out, "\n"
                         "SERVICE_NAME: ParlavoVC\n"
                         "        TYPE               : 10  WIN32_OWN_PROCESS\n"
                         "        STATE              : 1  STOPPED\n"
                         "        WIN32_EXIT_CODE    : 1077  (0x435)\n"
                         "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
                         "        CHECKPOINT         : 0x0\n"
                         "        WAIT_HINT          : 0x0\n"
                         "\n");
}

TEST_F(Vcsim, QcShowsTheConfigurationAsScDoes) {
    createService();
    // The lower-case name still finds the service, and the output shows the spelling stored at
    // creation, so service names match regardless of case.
    const Outcome qc = vcsim({"sc", "qc", "parlavovc"});
    EXPECT_EQ(qc.exitCode, 0);
    EXPECT_EQ(qc.out, "[SC] QueryServiceConfig SUCCESS\n"
                      "\n"
                      "SERVICE_NAME: ParlavoVC\n"
                      "        TYPE               : 10  WIN32_OWN_PROCESS\n"
                      "        START_TYPE         : 2   AUTO_START\n"
                      "        ERROR_CONTROL      : 1   NORMAL\n"
                      "        BINARY_PATH_NAME   : " +
                          program +
                          "\n"
                          "        LOAD_ORDER_GROUP   : \n"
                          "        TAG                : 0\n"
                          "        DISPLAY_NAME       : PV Voice Chat Server\n"
                          "        DEPENDENCIES       : \n"
                          "        SERVICE_START_NAME : LocalSystem\n"
                          "\n");
}

TEST_F(Vcsim, PendingStatesGoByAndTheServiceGoesOnDelete) {
    createService();
    // Hangs hold each pending state for as long as the case looks at it.
    ASSERT_EQ(vcsim({"timing", "0", "0"}).exitCode, 0);
    ASSERT_EQ(vcsim({"hang", "start"}).exitCode, 0);
    const Outcome start = vcsim({"sc", "start", "ParlavoVC"});
    EXPECT_EQ(start.exitCode, 0);
    // While START_PENDING, the flags line below STATE lists what the service does not accept.
    EXPECT_NE(start.out.find("        STATE              : 2  START_PENDING\n"
                             "                                (NOT_STOPPABLE, NOT_PAUSABLE, "
                             "IGNORES_SHUTDOWN)\n"),
              std::string::npos)
        << start.out;
    EXPECT_NE(start.out.find("        PID                : "), std::string::npos);

    ASSERT_EQ(vcsim({"hang", "none"}).exitCode, 0);
    // Once the hang is released, the next query with zero timing already shows RUNNING.
    EXPECT_EQ(stateLine(), "        STATE              : 4  RUNNING");
    const Outcome again = vcsim({"sc", "start", "ParlavoVC"});
    // Starting a running service fails with exit code 1 and Windows error 1056.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, "[SC] StartService FAILED 1056:\n\n"
                         "An instance of the service is already running.\n\n");

    ASSERT_EQ(vcsim({"hang", "stop"}).exitCode, 0);
    const Outcome stop = vcsim({"sc", "stop", "ParlavoVC"});
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_NE(stop.out.find("STATE              : 3  STOP_PENDING"), std::string::npos);
    // Delete is accepted while the service is still STOP_PENDING. The service stays queryable in
    // that state, and status marks it for delete until the stop can finish.
    const Outcome removed = vcsim({"sc", "delete", "ParlavoVC"});
    EXPECT_EQ(removed.out, "[SC] DeleteService SUCCESS\n");
    EXPECT_EQ(stateLine(), "        STATE              : 3  STOP_PENDING");
    EXPECT_NE(vcsim({"status"}).out.find("(marked for delete)"), std::string::npos);

    // Releasing the hang lets the stop finish, and the service marked for delete disappears: a
    // query now fails with 1060.
    ASSERT_EQ(vcsim({"hang", "none"}).exitCode, 0);
    const Outcome gone = vcsim({"sc", "query", "ParlavoVC"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.out, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\n"
                        "The specified service does not exist as an installed service.\n\n");
}

TEST_F(Vcsim, PendingStatesEndOnTheWallClock) {
    createService();
    // Here the pending states last 300 ms of real time, with no hang, so only the passing of time
    // ends them.
    ASSERT_EQ(vcsim({"timing", "300", "300"}).exitCode, 0);
    const auto waitFor = [&](const std::string& state) {
        // Polls up to 200 times, 50 ms apart, which is about 10 s. That is far longer than the 300
        // ms pending time, so a slow machine still passes.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (stateLine() == "        STATE              : " + state)
                return true;
            ::usleep(50 * 1000);
        }
        return false;
    };
    ASSERT_EQ(vcsim({"sc", "start", "ParlavoVC"}).exitCode, 0);
    EXPECT_TRUE(waitFor("4  RUNNING"));
    ASSERT_EQ(vcsim({"sc", "stop", "ParlavoVC"}).exitCode, 0);
    EXPECT_TRUE(waitFor("1  STOPPED"));
}

TEST_F(Vcsim, FailuresPrintTheWindowsCodeAndMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    createService();
    const Case cases[] = {
        {{"sc", "qc", "Nope"},
         "[SC] OpenService FAILED 1060:\n\n"
         "The specified service does not exist as an installed service.\n\n"},
        {{"sc", "stop", "ParlavoVC"},
         "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n"},
        {{"sc", "create", "PARLAVOVC", "binPath=", "x"},
         "[SC] CreateService FAILED 1073:\n\nThe specified service already exists.\n\n"},
        {{"sc", "delete", "Nope"},
         "[SC] OpenService FAILED 1060:\n\n"
         "The specified service does not exist as an installed service.\n\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = vcsim(c.args);
        // c.args[1] is the sc verb, which labels which case failed.
        EXPECT_EQ(run.exitCode, 1) << c.args[1];
        EXPECT_EQ(run.out, c.out) << c.args[1];
    }
}

TEST_F(Vcsim, MissingProgramCreatesButDoesNotStart) {
    // Create does not check that binPath exists. Only start looks for the file, and it fails with
    // Windows error 2.
    ASSERT_EQ(vcsim({"sc", "create", "Ghost", "binPath=", folder.file("Ghost.exe")}).exitCode, 0);
    const Outcome start = vcsim({"sc", "start", "Ghost"});
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_EQ(start.out,
              "[SC] StartService FAILED 2:\n\nThe system cannot find the file specified.\n\n");
}

TEST_F(Vcsim, DescriptionAndRegQuery) {
    createService();
    const Outcome described =
        vcsim({"sc", "description", "ParlavoVC", "Parlavo Voice Chat Server"});
    EXPECT_EQ(described.exitCode, 0);
    EXPECT_EQ(described.out, "[SC] ChangeServiceConfig2 SUCCESS\n");

    // The short HKLM root is accepted, and the output prints the long HKEY_LOCAL_MACHINE form.
    const Outcome one =
        vcsim({"reg", "query", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC", "/v",
               "Description"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out, "\nHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC\n"
                       "    Description    REG_SZ    Parlavo Voice Chat Server\n\n");

    // A lower-case key name still matches, and the key line shows the stored spelling. Start 0x2
    // and ErrorControl 0x1 match the AUTO_START 2 and NORMAL 1 that qc prints.
    const Outcome all = vcsim(
        {"reg", "query", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\parlavovc"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, "\nHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC\n"
                       "    Type    REG_DWORD    0x10\n"
                       "    Start    REG_DWORD    0x2\n"
                       "    ErrorControl    REG_DWORD    0x1\n"
                       "    ImagePath    REG_EXPAND_SZ    " +
                           program +
                           "\n"
                           "    DisplayName    REG_SZ    PV Voice Chat Server\n"
                           "    ObjectName    REG_SZ    LocalSystem\n"
                           "    Description    REG_SZ    Parlavo Voice Chat Server\n\n");

    // Querying the parent key lists the service's key among the subkeys, each line preceded by a
    // newline.
    const Outcome services = vcsim({"reg", "query", "HKLM\\SYSTEM\\CurrentControlSet\\Services"});
    EXPECT_NE(services.out.find("\nHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                                "ParlavoVC\n"),
              std::string::npos);

    // A missing key and a missing value give the same message on stderr and exit code 1.
    for (const std::vector<std::string>& missing :
         {std::vector<std::string>{"reg", "query", "HKLM\\SYSTEM\\Nope"},
          std::vector<std::string>{"reg", "query",
                                   "HKLM\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC", "/v",
                                   "Nope"}}) {
        const Outcome run = vcsim(missing);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "ERROR: The system was unable to find the specified registry key or value.\n");
    }
}

TEST_F(Vcsim, FaultsHangsAndRefusalsReachTheService) {
    createService();
    // The fault makes OpenService fail with 5. The failing call is shown with the query prefix,
    // status lists the fault, and "fault clear" removes it before the next part.
    ASSERT_EQ(vcsim({"fault", "openservice", "5"}).exitCode, 0);
    const Outcome denied = vcsim({"sc", "query", "ParlavoVC"});
    EXPECT_EQ(denied.exitCode, 1);
    EXPECT_EQ(denied.out,
              "[SC] EnumQueryServicesStatus:OpenService FAILED 5:\n\nAccess is denied.\n\n");
    EXPECT_NE(vcsim({"status"}).out.find("Faults:       OpenService -> 5"), std::string::npos);
    ASSERT_EQ(vcsim({"fault", "clear"}).exitCode, 0);

    // With a refusal set, "sc start" fails with that code and Windows' message for it.
    ASSERT_EQ(vcsim({"refuse-start", "1053"}).exitCode, 0);
    const Outcome refused = vcsim({"sc", "start", "ParlavoVC"});
    EXPECT_EQ(refused.out, "[SC] StartService FAILED 1053:\n\nThe service did not respond to "
                           "the start or control request in a timely fashion.\n\n");
    ASSERT_EQ(vcsim({"refuse-start", "none"}).exitCode, 0);

    // Zero timing plus a start hang holds START_PENDING until the hang is lifted, as in
    // PendingStatesGoByAndTheServiceGoesOnDelete.
    ASSERT_EQ(vcsim({"timing", "0", "0"}).exitCode, 0);
    ASSERT_EQ(vcsim({"hang", "start"}).exitCode, 0);
    ASSERT_EQ(vcsim({"sc", "start", "ParlavoVC"}).exitCode, 0);
    EXPECT_EQ(stateLine(), "        STATE              : 2  START_PENDING");
    ASSERT_EQ(vcsim({"hang", "none"}).exitCode, 0);
    EXPECT_EQ(stateLine(), "        STATE              : 4  RUNNING");
}

TEST_F(Vcsim, StatusShowsEverything) {
    createService();
    ASSERT_EQ(vcsim({"codepage", "windows-1251"}).exitCode, 0);
    ASSERT_EQ(vcsim({"timing", "700", "300"}).exitCode, 0);
    ASSERT_EQ(vcsim({"hang", "stop"}).exitCode, 0);
    // The code is given in hex and shown by status in decimal: 0x41d = 4*256 + 16 + 13 = 1053.
    ASSERT_EQ(vcsim({"refuse-start", "0x41d"}).exitCode, 0);
    const Outcome status = vcsim({"status"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.out, "Machine:      " + machine +
                              "\n"
                              "Code page:    windows-1251\n"
                              "Timing:       start pending 700 ms, stop pending 300 ms\n"
                              "Hang:         stop (a stopped service stays STOP_PENDING)\n"
                              "Refuse start: 1053\n"
                              "Faults:       none\n"
                              "Services:     \n"
                              "  ParlavoVC  STOPPED  \"PV Voice Chat Server\"  " +
                              program + "\n");

    // Reset restores the default code page windows-1252 and removes every service.
    ASSERT_EQ(vcsim({"reset"}).exitCode, 0);
    const Outcome empty = vcsim({"status"});
    EXPECT_NE(empty.out.find("Code page:    windows-1252\n"), std::string::npos);
    EXPECT_NE(empty.out.find("Services:     none\n"), std::string::npos);
}

TEST_F(Vcsim, HelpListsEveryCommand) {
    // Run without --machine, because help must not need a machine file.
    const Outcome help = runRaw({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* verb : {"sc query",
                             "sc qc",
                             "sc create",
                             "binPath=",
                             "DisplayName=",
                             "start=",
                             "sc start",
                             "sc stop",
                             "sc delete",
                             "sc description",
                             "reg query",
                             "fault CALL CODE",
                             "fault clear",
                             "hang start|stop|none",
                             "refuse-start CODE|none",
                             "timing START_MS STOP_MS",
                             "codepage NAME",
                             "status",
                             "reset",
                             "--machine",
                             "VCSIM_MACHINE"})
        EXPECT_NE(help.out.find(verb), std::string::npos) << verb;
}

TEST_F(Vcsim, MistypedCommandsChangeNothing) {
    const std::vector<std::vector<std::string>> wrong = {
        {"sc", "qurey", "ParlavoVC"},
        {"sc", "create", "X", "binPath=/usr/bin/true"},
        {"sc", "create", "X"},
        {"sc", "create", "X", "binPath=", "/bin/true", "start=", "sometimes"},
        {"sc", "query", "A", "B"},
        {"fault", "OpenServce", "5"},
        {"fault", "OpenService", "0"},
        {"fault", "OpenService", "five"},
        {"hang", "forever"},
        {"refuse-start", "-1"},
        {"timing", "1500"},
        {"timing", "fast", "slow"},
        {"codepage"},
        {"codepage", "klingon"},
        {"codepage", "UTF-16"}, // iconv knows it, but it is no ANSI code page
        {"reset", "now"},
        {"reg", "query", "HKXX\\Software"},
        {"frobnicate"},
    };
    // A machine that does not exist yet must not come into being for a wrong command.
    for (const auto& args : wrong) {
        // Each wrong command must exit with 2, write a "vcsim: " message and the help hint to
        // stderr, and print nothing on stdout.
        const Outcome run = vcsim(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args.back();
        EXPECT_NE(run.err.find("vcsim: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Try 'vcsim --help'."), std::string::npos);
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // stat must fail: every wrong command is refused before the machine file is opened, so it is
    // never created.
    struct stat info {};
    EXPECT_NE(::stat(machine.c_str(), &info), 0) << "the machine file was created";

    // For the joined binPath= form, the error spells out the split form the user meant.
    const Outcome hint = vcsim({"sc", "create", "X", "binPath=/usr/bin/true"});
    EXPECT_NE(hint.err.find("binPath= /usr/bin/true"), std::string::npos) << hint.err;
    // No arguments at all, or --machine with no file after it, are usage errors too.
    EXPECT_EQ(runRaw({}).exitCode, 2);
    EXPECT_EQ(runRaw({"--machine"}).exitCode, 2);
}

TEST_F(Vcsim, UnknownCodePageIsRefusedAndTheOldOneKept) {
    ASSERT_EQ(vcsim({"codepage", "windows-1251"}).exitCode, 0);
    const Outcome refused = vcsim({"codepage", "klingon"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("vcsim: codepage: \"klingon\" is not an ANSI code page"),
              std::string::npos)
        << refused.err;
    // A refused code page leaves the one set before in place.
    EXPECT_NE(vcsim({"status"}).out.find("Code page:    windows-1251\n"), std::string::npos);

    // Windows' own names and iconv's are taken, in any case.
    for (const char* name : {"1250", "cp1253", "WINDOWS-1257", "CP932", "ISO-8859-2"}) {
        const Outcome run = vcsim({"codepage", name});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_NE(vcsim({"status"}).out.find(std::string("Code page:    ") + name + "\n"),
                  std::string::npos)
            << name;
    }
}

TEST_F(Vcsim, MachineFileComesFromTheEnvironmentWithoutTheOption) {
    const std::string named = folder.file("from-env.db");
    ::setenv("VCSIM_MACHINE", named.c_str(), 1);
    const Outcome run = runRaw({"codepage", "windows-1253"});
    ::unsetenv("VCSIM_MACHINE");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Later vcsim calls pass --machine with the same file, showing that the setting landed in the
    // file the variable named.
    machine = named;
    EXPECT_NE(vcsim({"status"}).out.find("windows-1253"), std::string::npos);
}

TEST_F(Vcsim, UnusableMachineFileExitsWithThree) {
    // A directory cannot be used as the machine file, which gives exit code 3 and a "cannot open"
    // message.
    machine = folder.path(); // a folder
    const Outcome run = vcsim({"status"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("vcsim: cannot open"), std::string::npos) << run.err;
}

} // namespace
} // namespace vc::sim
