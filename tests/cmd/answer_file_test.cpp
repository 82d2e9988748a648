/*
 * Checks the two halves of delivering an answer against real files, links, pipes and descriptors:
 * PrepareAnswerFile runs before a pick and reports what cannot be written, and WriteAnswerFile
 * puts the bytes there afterwards. Both speak through an error text that is empty on success, so
 * the tests compare exact strings. Several tests also list the directory at the end, which shows
 * up a temporary file left behind. Cases that turn on permissions run through RunAsNobody, because
 * root is not held back by mode bits.
 */
#include <pickfile/cmd/answer_file.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include <pickfile/platform/signal_hold.h>
#include "file_peek.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

// Uses lstat, so a link is seen as a link and not as its target. If the call fails, the zeroed st
// gives mode 0, which matches none of the file types tested for.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode;
}

// The "prepare: " prefix tells which half refused. The permission table below relies on it to show
// that a refusal came before anything was written.
std::string Written(const std::string& file, std::string_view answer) {
  AnswerFile f = PrepareAnswerFile(file);
  if (!f.error.empty())
    return "prepare: " + f.error;
  return WriteAnswerFile(f, answer);
}

// gtest builds a new fixture for each test, so names such as out.txt and fifo can be used again
// without clashing.
class AnswerFileTest : public ::testing::Test {
 protected:
  TempTree tree;
};

TEST_F(AnswerFileTest, ANewFileHoldsTheAnswerWithTheUsualMode) {
  // With this umask a file asked for with 0666 comes out as 0640. The umask belongs to the whole
  // process, so it is put back before the checks.
  mode_t saved = umask(027);
  std::string out = tree.Host("out.txt");
  EXPECT_EQ(Written(out, "/tmp/a b/café.txt\n"), "");
  umask(saved);
  EXPECT_EQ(Contents(out), "/tmp/a b/café.txt\n");
  EXPECT_EQ(ModeOf(out) & 07777, 0640u);
  EXPECT_EQ(Names(tree.Root()), std::vector<std::string>{"out.txt"});
}

TEST_F(AnswerFileTest, AnOldFileIsReplacedWholeKeepingItsMode) {
  // 0604 is not what the common umask 022 gives a new file (0644), so finding it afterwards shows
  // that the old mode was carried over.
  tree.File("out.txt", 0, 0604);
  std::string out = tree.Host("out.txt");
  std::ofstream(out) << "an older and much longer answer\n";
  // The length 4 keeps the NUL in the string, as built from the bare literal it would stop after
  // "new". The old text is longer, so any remainder of it would show.
  EXPECT_EQ(Written(out, std::string("new\0", 4)), "");
  EXPECT_EQ(Contents(out), std::string("new\0", 4));
  EXPECT_EQ(ModeOf(out) & 07777, 0604u);

  // A cancelled pick: nothing in the file.
  EXPECT_EQ(Written(out, ""), "");
  EXPECT_EQ(Contents(out), "");
  EXPECT_EQ(Names(tree.Root()), std::vector<std::string>{"out.txt"});
}

TEST_F(AnswerFileTest, ARelativeNameIsWhereThePickStarted) {
  tree.Dir("elsewhere");
  CwdGuard cwd;
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  AnswerFile f = PrepareAnswerFile("out.txt");
  ASSERT_EQ(f.error, "");
  // The name has to be made absolute at this point. Resolved only when writing, it would land in
  // elsewhere, which must stay empty.
  EXPECT_EQ(f.path, tree.Host("out.txt"));
  ASSERT_EQ(chdir("elsewhere"), 0);  // as a pick moves the working directory
  EXPECT_EQ(WriteAnswerFile(f, "x\n"), "");
  EXPECT_EQ(Contents(tree.Host("out.txt")), "x\n");
  EXPECT_TRUE(Names(tree.Host("elsewhere")).empty());
}

TEST_F(AnswerFileTest, ALinkStaysALinkAndItsFileGetsTheAnswer) {
  tree.Dir("real");
  tree.File("real/answer");
  tree.Link("link", "real/answer");
  EXPECT_EQ(Written(tree.Host("link"), "y\n"), "");
  EXPECT_TRUE(S_ISLNK(ModeOf(tree.Host("link"))));
  EXPECT_EQ(Contents(tree.Host("real/answer")), "y\n");
  // Looks in the target's directory, since that is where a replacement of the real file would
  // leave its traces.
  EXPECT_EQ(Names(tree.Host("real")), std::vector<std::string>{"answer"});
}

TEST_F(AnswerFileTest, ADeviceOrAPipeIsWrittenAsItIs) {
  // Replacing /dev/null with a regular file would break the whole machine.
  EXPECT_EQ(Written("/dev/null", "z\n"), "");
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));

  std::string fifo = tree.Host("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a fifo for writing blocks until somebody opens it for reading, so the reader needs its
  // own thread. The join comes before got is looked at, because that thread fills it.
  std::thread reader([&] { got = Contents(fifo); });
  EXPECT_EQ(Written(fifo, "/a/path\n"), "");
  reader.join();
  EXPECT_EQ(got, "/a/path\n");
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST_F(AnswerFileTest, WhatCannotBeWrittenIsToldBeforeThePick) {
  tree.Dir("dir");
  tree.File("file");
  tree.Link("nowhere", "missing-target");
  struct Case {
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {tree.Host("dir"), "cannot write the answer to " + tree.Host("dir") + ": Is a directory"},
      {tree.Host("no/out"),
       "cannot write the answer to " + tree.Host("no/out") + ": No such file or directory"},
      {tree.Host("file/out"),
       "cannot write the answer to " + tree.Host("file/out") + ": Not a directory"},
      {tree.Host("nowhere"),
       "cannot write the answer to " + tree.Host("nowhere") + ": it is a link that leads nowhere"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrepareAnswerFile(c.file).error, c.error) << c.file;

  tree.Dir("shut", 0555);
  std::string shut = tree.Host("shut/out");
  // Making a new file needs write permission on its directory, which 0555 denies to nobody but not
  // to root.
  EXPECT_EQ(RunAsNobody([&] {
              return PrepareAnswerFile(shut).error ==
                             "cannot write the answer to " + shut + ": Permission denied"
                         ? 0
                         : 1;
            }),
            0);
}

TEST_F(AnswerFileTest, ADescriptorTheProgramHasIsWrittenThroughAsItWasOpened) {
  // As `--output /dev/fd/3 3>>log`: the log is appended to, not replaced.
  std::string log = tree.Host("log");
  std::ofstream(log) << "earlier\n";
  struct stat before {};
  stat(log.c_str(), &before);
  // O_APPEND puts each write at the end, so both names in the loop add their line after "earlier".
  int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
    AnswerFile f = PrepareAnswerFile(name);
    ASSERT_EQ(f.error, "") << name;
    // The same descriptor number must come back: writing through it keeps the append mode, where
    // opening the name afresh would not have to.
    EXPECT_EQ(f.fd, fd) << name;
    EXPECT_EQ(WriteAnswerFile(f, name + "\n"), "") << name;
  }
  close(fd);
  EXPECT_EQ(Contents(log), "earlier\n/dev/fd/" + std::to_string(fd) + "\n/proc/self/fd/" +
                               std::to_string(fd) + "\n");
  struct stat after {};
  stat(log.c_str(), &after);
  // A file replaced by renaming would have another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Names(tree.Root()), std::vector<std::string>{"log"});
}

TEST_F(AnswerFileTest, ADescriptorThatCannotTakeTheAnswerIsToldBeforeThePick) {
  // A directory opens for reading only, which gives a valid descriptor that cannot be written. The
  // second number was valid a moment ago and is closed again. Both must end in the same error.
  int read_only = open(tree.Root().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  int closed = dup(read_only);
  close(closed);
  for (int fd : {read_only, closed}) {
    std::string name = "/dev/fd/" + std::to_string(fd);
    EXPECT_EQ(PrepareAnswerFile(name).error,
              "cannot write the answer to " + name + ": Bad file descriptor");
  }
  close(read_only);
}

TEST_F(AnswerFileTest, AFileTheUserMayNotWriteOrReplaceIsRefusedAsTheShellWould) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  // open: writable by nobody; sticky: the same, with the sticky bit, as /tmp.
  tree.Dir("open", 0777);
  tree.Dir("sticky", 01777);
  tree.Dir("shut", 0755);
  struct Case {
    const char* file;
    uid_t owner;
    mode_t mode;
    const char* error;  // empty: nobody may write it, and does
  };
  // Both the file and its directory must allow the write. own-read-only could be replaced by
  // renaming, yet its mode forbids writing. sticky/roots is writable, but the sticky bit keeps
  // others from replacing it. shut/roots is writable in a directory that is not. Mode 0 marks a
  // file that is not made beforehand.
  const Case cases[] = {
      {"open/read-only", 0, 0444, "Permission denied"},
      {"open/own-read-only", kNobody, 0444, "Permission denied"},
      {"sticky/roots", 0, 0666, "Operation not permitted"},
      {"shut/roots", 0, 0666, "Permission denied"},
      {"open/roots", 0, 0666, ""},
      {"sticky/own", kNobody, 0644, ""},
      {"open/new", 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::string file = tree.Host(c.file);
    if (c.mode != 0) {
      tree.File(c.file, 0, c.mode);
      ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
      std::ofstream(file) << "as it was\n";
    }
    const std::string want = *c.error ? "cannot write the answer to " + file + ": " + c.error : "";
    EXPECT_EQ(RunAsNobody([&] {
                std::string got = Written(file, "answer\n");
                return got == (*c.error ? "prepare: " + want : "") ? 0 : 1;
              }),
              0)
        << c.file << ": " << Written(file, "") << " as root";
    EXPECT_EQ(Contents(file), *c.error ? "as it was\n" : "answer\n") << c.file;
  }
}

TEST_F(AnswerFileTest, AWaitForAReaderIsGivenUpForASignalHeldMeanwhile) {
  // Signals wait while the answer is written; a pipe nobody reads must not
  // keep them waiting for ever. Without a signal the wait goes on (a reader
  // that comes late gets the answer, as above).
  std::string fifo = tree.Host("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int full[2];
  ASSERT_EQ(pipe(full), 0);
  fcntl(full[1], F_SETFL, O_NONBLOCK);
  // Non-blocking mode lets this loop end when the pipe is full. The answer written later is also 8
  // bytes, so it cannot fit either. Blocking mode is then restored so that the child really waits:
  // on the fifo in open, on this pipe in write.
  while (write(full[1], "xxxxxxxx", 8) > 0) {
  }
  fcntl(full[1], F_SETFL, 0);
  for (const std::string& name : {fifo, "/dev/fd/" + std::to_string(full[1])}) {
    pid_t pid = fork();
    if (pid == 0) {
      AnswerFile f = PrepareAnswerFile(name);
      HoldEndSignals();
      // The signal is sent while held, so it is already waiting when the write begins and the
      // outcome does not depend on timing.
      kill(getpid(), SIGTERM);
      std::string why = WriteAnswerFile(f, "/a/path\n");
      int sig = ReleaseEndSignals();
      _exit(why == "cannot write the answer to " + name + ": Interrupted system call" &&
                    sig == SIGTERM
                ? 0
                : 1);
    }
    int status = 0;
    // Polls for up to about 3 seconds (300 times 10 ms). Once waitpid has collected the child, the
    // kill below fails, so its success means the child was still there.
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      usleep(10000);
    if (kill(pid, SIGKILL) == 0) {  // still waiting, for ever
      waitpid(pid, &status, 0);
      ADD_FAILURE() << name << ": the wait was not given up";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " " << status;
  }
  close(full[0]);
  close(full[1]);
}

TEST_F(AnswerFileTest, AFailedReplaceLeavesNoTemporaryFile) {
  std::string out = tree.Host("out");
  AnswerFile f = PrepareAnswerFile(out);
  ASSERT_EQ(f.error, "");
  // Prepare saw no file here. A regular file cannot be renamed over a directory, so the failure
  // comes at the last step, with the temporary file already made.
  tree.Dir("out/inside");  // what stood there changed during the pick
  EXPECT_EQ(WriteAnswerFile(f, "w\n"), "cannot write the answer to " + out + ": Is a directory");
  EXPECT_EQ(Names(tree.Root()), std::vector<std::string>{"out"});
}

}  // namespace

}  // namespace pickfile
