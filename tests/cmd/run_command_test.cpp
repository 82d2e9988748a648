// The whole command in a child on a pty of its own, as a shell starts it:
// where it refuses to start, where its answer goes, and how it ends.
#include <pickfile/cmd/run_command.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <pickfile/cmd/answer_file.h>
#include "file_peek.h"
#include "pty_child.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

// What xterm-256color's smcup starts with: the picture is being drawn.
constexpr const char* kAlternateScreen = "\x1b[?1049h";

void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
    _exit(254);
}

// The tree: pick.txt, the one file *.txt lists; out/, where answers go.
class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("pick.txt");
    tree.Dir("out");
  }

  PtyChild Start(std::vector<std::string> args, std::function<void()> setup = {}) {
    return SpawnOnPty("xterm-256color", 80, 25, [&] {
      if (setup)
        setup();
      return RunCommand(std::vector<std::string_view>(args.begin(), args.end()));
    });
  }

  // Enter on the mask, then Enter on pick.txt.
  static void PickTheFile(PtyChild& child) {
    ASSERT_TRUE(child.ReadUntil("Enter mask:")) << child.output;
    child.Type("\r");
    ASSERT_TRUE(child.ReadUntil("pick")) << child.output;
    child.Type("\r");
  }

  std::string Deep() {
    std::string deep;
    for (int i = 0; i < 6; ++i) {
      deep += (i ? "/" : "") + std::string("abcdefgh");
      tree.Dir(deep);
    }
    return tree.Host(deep);
  }

  TempTree tree;
};

TEST_F(RunCommandTest, AStartPathTooDeepForTheFieldIsRefusedBeforeAnythingIsDrawn) {
  const std::string deep = Deep();
  std::ofstream(deep + "/etc") << "";  // C:\ has an entry of that name too
  const std::string why =
      "pickfile: cannot start in " + deep + ": its DOS path is longer than the mask field holds";
  for (const std::string& path : {deep, deep + "/etc", deep + "/*.*"}) {
    PtyChild child = Start({path});
    EXPECT_EQ(child.Wait(), 2) << path;
    EXPECT_NE(child.output.find(why), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find(kAlternateScreen), std::string::npos) << path;
  }

  // Started there without a PATH: the pick opens at C:\ and says why after.
  PtyChild child = Start({}, [&] { (void)!chdir(deep.c_str()); });
  ASSERT_TRUE(child.ReadUntil("C:\\*.*")) << child.output;
  const std::size_t drawn = child.output.size();
  child.Type("\x1b");
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(
      child.output.find("pickfile: the DOS path of " + deep +
                            " is longer than the mask field holds, so the pick opened at C:\\",
                        drawn),
      std::string::npos)
      << child.output.substr(drawn);
}

TEST_F(RunCommandTest, ADescriptorNamedAsOutputIsAppendedToAsTheShellOpenedIt) {
  // As `pickfile --output /dev/stdout >>log`, or `--output /dev/fd/7 7>>log`.
  struct Case {
    const char* output;
    int fd;
  };
  const Case cases[] = {{"/dev/stdout", 1}, {"/dev/fd/7", 7}, {"/proc/self/fd/7", 7}};
  const std::string log = tree.Host("out/log");
  for (const Case& c : cases) {
    std::ofstream(log) << "earlier\n";
    PtyChild child = Start({"--output", c.output, tree.Root() + "/*.txt"}, [&] {
      int fd = open(log.c_str(), O_WRONLY | O_APPEND);
      dup2(fd, c.fd);
    });
    PickTheFile(child);
    EXPECT_EQ(child.Wait(), 0) << c.output;
    EXPECT_EQ(Contents(log), "earlier\n" + tree.Host("pick.txt") + "\n") << c.output;
    EXPECT_EQ(Names(tree.Host("out")), std::vector<std::string>{"log"}) << c.output;
  }
}

TEST_F(RunCommandTest, AnOutputTheUserMayNotWriteOrReplaceIsRefusedBeforeThePick) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  tree.Dir("open", 0777);
  tree.Dir("sticky", 01777);
  struct Case {
    const char* file;
    mode_t mode;
    const char* why;
  };
  const Case cases[] = {
      {"open/read-only", 0444, "Permission denied"},
      {"sticky/roots", 0666, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    const std::string file = tree.Host(c.file);
    tree.File(c.file, 0, c.mode);
    std::ofstream(file) << "as it was\n";
    PtyChild child = Start({"--output", file, tree.Root()}, BecomeNobody);
    EXPECT_EQ(child.Wait(), 2) << c.file;
    EXPECT_NE(child.output.find("pickfile: cannot write the answer to " + file + ": " + c.why),
              std::string::npos)
        << child.output;
    EXPECT_EQ(child.output.find(kAlternateScreen), std::string::npos) << c.file;
    EXPECT_EQ(Contents(file), "as it was\n") << c.file;
  }
}

// The sync of the answer file, stalled: it tells the test it has begun and
// waits for the test to let it go on.
int g_synced_w = -1;
int g_release_r = -1;

int StalledSync(int fd) {
  char b = 's';
  (void)!write(g_synced_w, &b, 1);
  (void)!read(g_release_r, &b, 1);
  return fsync(fd);
}

// Reads the terminal (answering its questions) until the stalled sync has
// begun.
bool AwaitSync(PtyChild& child, int synced_r) {
  const std::int64_t end = NowMs() + 5000;
  while (NowMs() < end) {
    pollfd p{synced_r, POLLIN, 0};
    if (poll(&p, 1, 10) == 1)
      return true;
    child.ReadUntil("\x01", child.output.size(), 10);
  }
  return false;
}

TEST_F(RunCommandTest, ASignalWhileTheAnswerIsWrittenWaitsForTheWholeAnswer) {
  struct Case {
    const char* what;
    int sig;           // sent to the process
    const char* keys;  // or typed, once the terminal is the user's again
    int code;
  };
  const Case cases[] = {
      {"nothing", 0, "", 0},
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
      {"SIGINT", SIGINT, "", 130},
      {"SIGQUIT", SIGQUIT, "", 130},
      {"Ctrl+C", 0, "\x03", 130},
      {"Ctrl+\\", 0, "\x1c", 130},
  };
  const std::string answer = tree.Host("out/answer");
  for (const Case& c : cases) {
    int synced[2], release[2];
    ASSERT_EQ(pipe(synced), 0);
    ASSERT_EQ(pipe(release), 0);
    g_synced_w = synced[1];
    g_release_r = release[0];
    PtyChild child =
        Start({"--output", answer, tree.Root() + "/*.txt"}, [] { SetAnswerSync(StalledSync); });
    PickTheFile(child);
    ASSERT_TRUE(AwaitSync(child, synced[0])) << c.what << child.output;
    if (c.sig)
      kill(child.pid, c.sig);
    child.Type(c.keys);
    usleep(100000);
    // It waits for the answer, however asked to end.
    int status = 0;
    EXPECT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << c.what;
    (void)!write(release[1], "g", 1);
    EXPECT_EQ(child.Wait(), c.code) << c.what;
    EXPECT_EQ(Contents(answer), tree.Host("pick.txt") + "\n") << c.what;
    EXPECT_EQ(Names(tree.Host("out")), std::vector<std::string>{"answer"}) << c.what;
    for (int fd : {synced[0], synced[1], release[0], release[1]})
      close(fd);
    std::filesystem::remove(answer);
  }
}

TEST_F(RunCommandTest, EnterOnDotOrDotDotEndsWithNoFileOrWithTheDirectory) {
  // A mask that finds nothing asks again; Esc there lists the directory,
  // and Enter on "." or ".." ends the pick.
  struct Case {
    const char* keys;  // in the list
    bool cd;
    int code;
    std::string answer;
  };
  const std::string parent = tree.Root().substr(0, tree.Root().rfind('/'));
  const Case cases[] = {
      {"\r", false, 1, ""},
      {"\x1b[B\r", false, 1, ""},
      {"\r", true, 0, tree.Root() + "\n"},
      {"\x1b[B\r", true, 0, parent + "\n"},
  };
  const std::string answer = tree.Host("out/answer");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--output", answer, tree.Root() + "/*.xyz"};
    if (c.cd)
      args.push_back("--cd");
    PtyChild child = Start(args);
    ASSERT_TRUE(child.ReadUntil("Enter mask:")) << child.output;
    child.Type("\r");
    ASSERT_TRUE(child.ReadUntil("\a")) << child.output;  // the beep; the mask is asked again
    child.Type("\x1b");
    ASSERT_TRUE(child.ReadUntil("pick")) << child.output;  // the list
    const std::size_t listed = child.output.size();
    child.Type(c.keys);
    EXPECT_EQ(child.Wait(), c.code) << c.keys << c.cd;
    EXPECT_EQ(child.output.find("pickfile:", listed), std::string::npos)
        << child.output.substr(listed);
    EXPECT_EQ(Contents(answer), c.answer);
  }
}

}  // namespace

}  // namespace pickfile
