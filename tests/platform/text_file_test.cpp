// Text-mode files: what fgets sees of a DOS text file, and what fputs leaves in one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/reserved_files.h"
#include "platform/text_file.h"
#include "platform/text_file_io.h"
#include "tests/support/tool_process.h"

namespace {

// Gives each test its own directory and keeps a copy of the text_file_io call table. A test may
// swap calls in that table to provoke failures; TearDown puts the copy back, even after a failed
// assertion, so that the next test starts with the real calls.
class TextFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    saved_ = text_file_io;
  }
  void TearDown() override {
    text_file_io = saved_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string path(const char *name) const { return dir_ + "/" + name; }

  std::string dir_;
  text_file_calls saved_;
};

struct read_outcome {
  std::vector<std::string> lines;
  // Tells a last line that ended in a newline from one cut off by the end of the data: fgets has
  // to run into the end only for the second.
  bool eof_after_last = false;  // feof right after the last line was read
  bool eof = false, error = false;
};

// Reads as the HEX reader does: fgets into 128 bytes until it gives nothing.
read_outcome read_lines(FILE *fp) {
  read_outcome r;
  char line[128];
  // fgets takes at most 127 characters and adds the terminating null.
  while (fgets(line, sizeof line, fp) != nullptr) {
    r.lines.push_back(line);
    // Overwritten on each pass, so the value of the last line is what remains.
    r.eof_after_last = feof(fp) != 0;
  }
  // Looked at after fgets gave nothing, to tell the end of the data from a read error.
  r.eof = feof(fp) != 0;
  r.error = ferror(fp) != 0;
  return r;
}

struct read_case {
  const char *name;
  std::string bytes;
  std::vector<std::string> lines;
  bool eof_after_last;
};

std::vector<read_case> read_cases() {
  // Lengths around the 127 characters one fgets can take, CRs not counted: 126 and a newline fit
  // in one read, 127 fill the buffer and leave the newline for the next, 128 leave \"x\\n\".
  std::string x126(126, 'x'), x127(127, 'x'), x128(128, 'x');
  return {
      {"crlf", "a1\r\nb2\r\n", {"a1\n", "b2\n"}, false},
      {"lf", "a1\nb2\n", {"a1\n", "b2\n"}, false},
      {"cr_anywhere", "\ra\rb\r\r\n\r", {"ab\n"}, false},
      {"ctrl_z_ends_the_data", "a\r\n\x1A:00000001FF\r\n", {"a\n"}, false},
      {"ctrl_z_mid_line", "ab\x1A" "cd\n", {"ab"}, true},
      {"last_line_without_newline", "a\nb", {"a\n", "b"}, true},
      {"127_with_newline_is_one_read", x126 + "\r\n", {x126 + "\n"}, false},
      {"128_leaves_the_newline", x127 + "\r\n", {x127, "\n"}, false},
      {"129_leaves_one_character", x128 + "\r\n", {x127, "x\n"}, false},
      // More CRs than stdio reads at once: a block of nothing but CRs is not the end.
      {"block_of_only_crs", std::string(20000, '\r') + "x\r\n", {"x\n"}, false},
      {"empty", "", {}, false},
      {"only_ctrl_z", "\x1A", {}, false},
  };
}

TEST_F(TextFile, ReadingDropsCrAndEndsAtCtrlZ) {
  for (const read_case &c : read_cases()) {
    SCOPED_TRACE(c.name);
    write_file_bytes(path("in.hex"), c.bytes);
    FILE *fp = text_open(path("in.hex").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    read_outcome r = read_lines(fp);
    EXPECT_EQ(r.lines, c.lines);
    // With no line read the flag was never set, so there is nothing to compare.
    if (!c.lines.empty()) {
      EXPECT_EQ(r.eof_after_last, c.eof_after_last);
    }
    EXPECT_TRUE(r.eof);
    EXPECT_FALSE(r.error);
    // Past a Ctrl-Z or the end, further reads still give nothing.
    char line[128];
    EXPECT_EQ(fgets(line, sizeof line, fp), nullptr);
    EXPECT_EQ(text_close(fp), 0);
  }
}

TEST_F(TextFile, ReadingAWholeFileLosesNothingAcrossBlocks) {
  std::string file, expected;
  // The running number makes the records differ, so a lost, doubled or swapped one shows. A stored
  // record is 45 bytes, 135000 in total, so block ends fall at different places within the
  // records.
  for (int i = 0; i < 3000; i++) {
    std::string record = ":10" + std::to_string(1000 + i) + "00000102030405060708090A0B0C0D0E0F10";
    file += record + "\r\n";
    expected += record + "\n";
  }
  write_file_bytes(path("big.hex"), file);
  FILE *fp = text_open(path("big.hex").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  std::string got;
  for (const std::string &line : read_lines(fp).lines) got += line;
  EXPECT_EQ(got, expected);
  text_close(fp);
}

// Gives up to 4 bytes on the first call and EIO from then on. The counter lasts as long as the
// process, so the function serves one test run once.
ssize_t read_then_fail(int fd, void *buffer, size_t size) {
  static int calls = 0;
  if (calls++ == 0) return read(fd, buffer, size < 4 ? size : 4);
  errno = EIO;
  return -1;
}

// The one good read brings \"ab\\nc\". The first line comes through whole; the lone 'c' is not
// passed off as a short last line, because the read after it fails. The stream must then show an
// error and not an end, and closing must report it too.
TEST_F(TextFile, ReadErrorSetsTheErrorIndicator) {
  write_file_bytes(path("in.hex"), "ab\ncdef\n");
  text_file_io.read_bytes = read_then_fail;
  FILE *fp = text_open(path("in.hex").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  read_outcome r = read_lines(fp);
  EXPECT_EQ(r.lines, std::vector<std::string>{"ab\n"});
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.eof);
  EXPECT_EQ(text_close(fp), EOF);
}

// Each refusal returns null and leaves its reason in errno. Mode \"a\" gives EINVAL even for a
// directory, where \"w\" gives EISDIR: the mode is judged before the file.
TEST_F(TextFile, OpenRefusals) {
  ASSERT_EQ(mkdir(path("dir").c_str(), 0777), 0);
  struct refusal {
    std::string file;
    const char *mode;
    int error;
  };
  const refusal cases[] = {
      {path("dir"), "r", EISDIR},
      {path("dir"), "w", EISDIR},
      {path("missing.hex"), "r", ENOENT},
      {path("missing/out.hex"), "w", ENOENT},
      {path("dir"), "a", EINVAL},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.file + " " + c.mode);
    // Cleared so that the value left by the case before cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(text_open(c.file.c_str(), c.mode), nullptr);
    EXPECT_EQ(errno, c.error);
  }
}

// What is written stays out of sight until text_close: the name shows the earlier contents while
// the stream is open and the new ones afterwards.
TEST_F(TextFile, WritingStoresCrLfAndReplacesTheFileWhenComplete) {
  write_file_bytes(path("out.hex"), "earlier\r\n");
  FILE *fp = text_open(path("out.hex").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(fputs(":020000040000FA\n", fp), EOF);
  EXPECT_EQ(read_file(path("out.hex")), "earlier\r\n");
  // Each newline gets its own CR, also two in a row, and \"no end\" gets none, so the next fprintf
  // carries on in the same line.
  ASSERT_NE(fputs("\n\nno end", fp), EOF);
  ASSERT_GT(fprintf(fp, "%s\n", ":00000001FF"), 0);
  EXPECT_EQ(text_close(fp), 0);
  EXPECT_EQ(read_file(path("out.hex")), ":020000040000FA\r\n\r\n\r\nno end:00000001FF\r\n");
}

TEST_F(TextFile, WritingALongTextConvertsEveryNewline) {
  std::string text, stored;
  // Lines of 0 to 6 characters, so that newlines come at uneven distances: 7995 characters in one
  // fputs, stored as 9995 bytes.
  for (int i = 0; i < 2000; i++) {
    text += std::string(i % 7, 'A') + "\n";
    stored += std::string(i % 7, 'A') + "\r\n";
  }
  FILE *fp = text_open(path("out.hex").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(fputs(text.c_str(), fp), EOF);
  EXPECT_EQ(text_close(fp), 0);
  EXPECT_EQ(read_file(path("out.hex")), stored);
}

// A write that takes one byte at a time, as the system may take less than it is offered; an offer
// of nothing stays nothing.
ssize_t write_one_byte(int fd, const void *buffer, size_t size) {
  return write(fd, buffer, size > 0 ? 1 : 0);
}

// The text must arrive complete and in order although its 8 stored bytes need at least 8 calls.
TEST_F(TextFile, ShortWritesAreCompleted) {
  text_file_io.write_bytes = write_one_byte;
  FILE *fp = text_open(path("out.hex").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(fputs("ab\ncd\n", fp), EOF);
  EXPECT_EQ(text_close(fp), 0);
  EXPECT_EQ(read_file(path("out.hex")), "ab\r\ncd\r\n");
}

TEST_F(TextFile, CreatesWithTheUmaskAndTruncates) {
  write_file_bytes(path("out.hex"), "old contents that are longer\r\n");
  // Takes write from the group and everything from others: a new file's 0666 becomes 0640.
  mode_t old_mask = umask(027);
  FILE *created = text_open(path("new.hex").c_str(), "w");
  FILE *truncated = text_open(path("out.hex").c_str(), "w");
  // Put back before the first assertion, which might leave the test early with the mask still
  // changed. The files are still open here, so the mode expected below comes from the mask at
  // opening.
  umask(old_mask);
  ASSERT_NE(created, nullptr);
  ASSERT_NE(truncated, nullptr);
  fputs("x\n", truncated);
  EXPECT_EQ(text_close(created), 0);
  EXPECT_EQ(text_close(truncated), 0);
  struct stat st;
  ASSERT_EQ(stat(path("new.hex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(path("out.hex")), "x\r\n");
}

// /dev/full opens but fails each write for want of room. The failure must show at the very line
// that was lost, with its errno, and again at text_close.
TEST_F(TextFile, FailedWriteFailsItsLine) {
  FILE *fp = text_open("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  errno = 0;
  EXPECT_EQ(fputs(":00000001FF\n", fp), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(ferror(fp));
  EXPECT_EQ(text_close(fp), EOF);
}

int close_fails(int fd) {
  // Really closes the descriptor, so that none is left open, and then reports a failure.
  close(fd);
  errno = EIO;
  return -1;
}

// Neither fputs nor ferror shows anything here, so a caller that skips the result of text_close
// would take the file for written.
TEST_F(TextFile, FailureThatShowsOnlyAtCloseIsReported) {
  text_file_io.close_file = close_fails;
  FILE *fp = text_open(path("out.hex").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(fputs(":00000001FF\n", fp), EOF);
  EXPECT_FALSE(ferror(fp));
  EXPECT_EQ(text_close(fp), EOF);
}

ssize_t write_fails_for_want_of_room(int, const void *, size_t) {
  errno = ENOSPC;
  return -1;
}

// With -A names that start with a dot are listed too, so a temporary file left behind would show.
std::string listing(const std::string &dir) { return run_tool("/bin/ls", {"-A", dir}).out; }

TEST_F(TextFile, FailedWriteLeavesTheEarlierFileAndItsReason) {
  write_file_bytes(path("out.hex"), "earlier\r\n");
  text_file_io.write_bytes = write_fails_for_want_of_room;
  FILE *fp = text_open(path("out.hex").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fputs(":00000001FF\n", fp), EOF);
  // Cleared after the failed fputs, so the ENOSPC found below must have been set by text_close,
  // which keeps the reason of the earlier write.
  errno = 0;
  EXPECT_EQ(text_close(fp), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(read_file(path("out.hex")), "earlier\r\n");
  // Nothing but the earlier file: the unfinished one has been removed.
  EXPECT_EQ(listing(dir_), "out.hex\n");
}

// The file a link names is replaced, the link stays, and so do the file's permissions.
TEST_F(TextFile, ReplacesThroughALinkKeepingThePermissions) {
  write_file_bytes(path("target.hex"), "earlier\r\n");
  // A mode that a newly created file would hardly get by itself, so finding it afterwards means it
  // was carried over.
  ASSERT_EQ(chmod(path("target.hex").c_str(), 0604), 0);
  ASSERT_EQ(symlink("target.hex", path("link.hex").c_str()), 0);
  FILE *fp = text_open(path("link.hex").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(fputs(":00000001FF\n", fp), EOF);
  EXPECT_EQ(text_close(fp), 0);
  struct stat link, target;
  // lstat looks at the link itself, where stat would follow it and miss a link replaced by a file.
  ASSERT_EQ(lstat(path("link.hex").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(path("target.hex").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0604u);
  EXPECT_EQ(read_file(path("target.hex")), ":00000001FF\r\n");
  EXPECT_EQ(listing(dir_), "link.hex\ntarget.hex\n");
}

// --- Refusals: the old file, and everything beside it, stay as they were.

struct refusal_seen {
  int check_error = 0;  // errno of text_check_output, 0 when it passed
  int open_error = 0;   // errno of text_open, 0 when it opened
  std::string said;     // what text_perror("Cannot create data file ") printed
};

// Asks text_check_output first and then tries the open whatever the answer was, so that a test can
// see that both give the same errno. The message of text_perror is caught in said_file.
refusal_seen try_to_write(const std::string &path, const std::string &said_file) {
  refusal_seen seen;
  errno = 0;
  if (text_check_output(path.c_str()) != 0) seen.check_error = errno;
  FILE *fp = text_open(path.c_str(), "w");
  if (fp == nullptr) {
    seen.open_error = errno;
    int err = open(said_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // text_perror prints to standard error, so descriptor 2 leads to the file for that one call
    // and is then put back.
    int saved = dup(2);
    dup2(err, 2);
    text_perror("Cannot create data file ");
    dup2(saved, 2);
    close(saved);
    close(err);
    seen.said = read_file(said_file);
  } else {
    // Reached when nothing was refused; closing completes the empty file and puts it in place.
    text_close(fp);
  }
  return seen;
}

// The same, in a child running as OTHER_USER: permissions then apply even to a root test.
refusal_seen try_to_write_as_other(const std::string &path, const std::string &said_file) {
  // The child's memory is its own, so the two errors come back through this pipe and the message
  // through said_file.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    // The groups go first: once the user is no longer root, the process may not change them.
    if (setresgid(OTHER_USER, OTHER_USER, OTHER_USER) != 0 || setresuid(OTHER_USER, OTHER_USER, OTHER_USER) != 0)
      _exit(1);
    refusal_seen seen = try_to_write(path, said_file);
    int errors[2] = {seen.check_error, seen.open_error};
    bool sent = write(pipe_fds[1], errors, sizeof errors) == sizeof errors;
    // _exit leaves without running the test program's exit handlers or writing out its copied
    // output buffers a second time.
    _exit(sent ? 0 : 1);
  }
  // With the parent's writing end closed, the read below ends if the child dies without sending
  // anything; otherwise it would wait for ever.
  close(pipe_fds[1]);
  refusal_seen seen;
  int errors[2] = {-1, -1};
  // -1 is no errno, so a child that sent nothing fails the comparison instead of passing as \"not
  // refused\".
  if (read(pipe_fds[0], errors, sizeof errors) != sizeof errors) errors[0] = errors[1] = -1;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  seen.check_error = errors[0];
  seen.open_error = errors[1];
  seen.said = read_file(said_file);
  return seen;
}

// The directory's listing and every regular file's contents.
std::string all_of(const std::string &dir) {
  // Modes, link counts, numeric owners and sizes take part in the comparison; the times are left
  // out by the empty time style.
  std::string out = run_tool("/bin/ls", {"-lAn", "--time-style=+", dir}).out;
  for (const std::string &name : {std::string("out.hex"), std::string("target")}) {
    struct stat st;
    // lstat and the regular-file test keep links from being followed and, above all, a FIFO from
    // being opened, which would wait for a writer.
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      out += name + "=" + read_file(dir + "/" + name) + ";";
  }
  return out;
}

int create_fails_for_want_of_room(int, const char *, int, mode_t) {
  errno = ENOSPC;
  return -1;
}

// Where no temporary file can be made, or the old file may not be replaced or fed, nothing
// is written: text_check_output says so before any write, text_open as it would, and the
// old file is as it was.
TEST_F(TextFile, RefusalsLeaveEverythingAsItWas) {
  const bool root = can_run_as_other_user();
  enum kind { REGULAR, OTHERS_LINK, OTHERS_FIFO };
  struct refusal_case {
    const char *name;
    // Expected from both text_check_output and text_open.
    int error;
    std::string said;  // in the detail line after perror's, or "" for none
    // Root passes permission checks, so a case about permissions shows nothing unless it runs as
    // someone else.
    bool as_other;     // permissions must apply: run as OTHER_USER when root
    bool needs_root;   // another user's file, link or FIFO, which only root can set up
    kind what;         // what stands at the name: a regular file of the test's ("earlier\r\n"),
                       // or another user's link (to one) or FIFO
    mode_t file_mode, dir_mode;
    bool disk_full = false;
    std::string file = "out.hex";
  };
  // 254 characters: within the usual limit of 255 for a name, but with no room for the longer name
  // of a temporary file beside it.
  const std::string long_name = std::string(250, 'n') + ".hex";
  const refusal_case cases[] = {
      {"directory_not_writable_while_the_file_is", EACCES, "", true, false, REGULAR, 0666, 0555},
      {"disk_full", ENOSPC, "", false, false, REGULAR, 0644, 0755, true},
      {"name_too_long_for_the_temporary_name", ENAMETOOLONG, "", false, false, REGULAR, 0644, 0755, false,
       long_name},
      {"another_users_file_in_a_sticky_directory", EPERM, "is another user's, in sticky directory", true, true,
       REGULAR, 0666, 01777},
      {"another_users_link_in_a_sticky_directory", EACCES, "the symbolic link", false, true, OTHERS_LINK, 0644,
       01777},
      {"another_users_fifo_in_a_sticky_directory", EACCES, "is another user's, in sticky directory", false, true,
       OTHERS_FIFO, 0666, 01777},
  };
  for (const refusal_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Left out without failing, as the other cases work for an ordinary user.
    if (c.needs_root && !root) continue;
    // The message goes to a directory of its own, because a file in dir would show in the listing
    // that must not change.
    std::string dir = make_temp_dir(), said_dir = make_temp_dir();
    // The child running as OTHER_USER must be able to create its message file here.
    chmod(said_dir.c_str(), 0777);
    std::string name = dir + "/" + c.file;
    if (c.what == OTHERS_FIFO) {
      ASSERT_EQ(mkfifo(name.c_str(), c.file_mode), 0);
      ASSERT_EQ(chown(name.c_str(), OTHER_USER, OTHER_USER), 0);
    } else {
      std::string file = c.what == OTHERS_LINK ? dir + "/target" : name;
      write_file_bytes(file, "earlier\r\n");
      ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
      if (c.what == OTHERS_LINK) {
        ASSERT_EQ(symlink("target", name.c_str()), 0);
        // lchown changes the owner of the link itself; chown would follow it and change the
        // target's.
        ASSERT_EQ(lchown(name.c_str(), OTHER_USER, OTHER_USER), 0);
      }
    }
    // Done after the files are in place, since an ordinary user could create nothing in a
    // directory of mode 0555.
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    if (c.disk_full) text_file_io.create_at = create_fails_for_want_of_room;
    std::string before = all_of(dir);
    // Without root the test already runs as a user to whom permissions apply, so no child is
    // needed.
    refusal_seen seen = c.as_other && root ? try_to_write_as_other(name, said_dir + "/said")
                                           : try_to_write(name, said_dir + "/said");
    // The failing create belongs to one case; the next must find the real calls again.
    text_file_io = saved_;
    EXPECT_EQ(seen.check_error, c.error) << strerror(seen.check_error);
    EXPECT_EQ(seen.open_error, c.error) << strerror(seen.open_error);
    // perror's form: the prefix, which ends in a space, then a colon, a space and the reason.
    std::string first = std::string("Cannot create data file : ") + strerror(c.error) + "\n";
    EXPECT_EQ(seen.said.substr(0, first.size()), first);
    if (c.said.empty()) {
      // Equal as a whole: no detail line may follow when the errno says enough.
      EXPECT_EQ(seen.said, first);
    } else {
      // Searched for behind the first line, so the reason must stand in the detail line.
      EXPECT_NE(seen.said.find(c.said, first.size()), std::string::npos) << seen.said;
    }
    EXPECT_EQ(all_of(dir), before);
    std::string command = "rm -rf '" + dir + "' '" + said_dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
}

// The files the process keeps for itself are refused by every name, existing or not yet, with
// a line saying whose they are; once let go they are files like any other.
TEST_F(TextFile, ReservedFilesAreRefused) {
  std::string chip = path("chip.hex");
  write_file_bytes(chip, "the device\r\n");
  // The hard link is a second entry for the same inode and the soft link leads to the first entry,
  // so comparing names alone would let both through.
  ASSERT_EQ(link(chip.c_str(), path("hard.hex").c_str()), 0);
  ASSERT_EQ(symlink("chip.hex", path("soft.hex").c_str()), 0);
  reserve_file("OWNER", dir_ + "/chip.hex", "the chip file");
  // This file does not exist yet, so it can be recognised only by its directory and entry; the
  // case with \"./\" spells it differently from here.
  reserve_file("OWNER", dir_ + "/chip.hex.lock", "the lock file of chip file chip.hex");
  const struct {
    std::string name, what;
  } cases[] = {
      {chip, "the chip file"},
      {path("hard.hex"), "the chip file"},
      {path("soft.hex"), "the chip file"},
      {path("./chip.hex.lock"), "the lock file of chip file chip.hex"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    refusal_seen seen = try_to_write(c.name, path("said"));
    // The message file lies in the test's directory; it is removed so that the next case starts
    // without it.
    unlink(path("said").c_str());
    EXPECT_EQ(seen.check_error, EBUSY);
    EXPECT_EQ(seen.open_error, EBUSY);
    // The second line repeats the name as the caller gave it, soft.hex for example, and not the
    // name that was reserved.
    EXPECT_EQ(seen.said,
              "Cannot create data file : Device or resource busy\nOWNER: " + c.name + " is " + c.what + "\n");
  }
  EXPECT_EQ(read_file(chip), "the device\r\n");
  // Refusing the lock file's name must not have created it.
  EXPECT_FALSE(file_exists(chip + ".lock"));
  // Releases by owner, so the name must be the one given to reserve_file; the same chip file is
  // accepted afterwards.
  release_reserved_files("OWNER");
  EXPECT_EQ(text_check_output(chip.c_str()), 0);
}

}  // namespace
