// spawn_child: the child gets exactly the descriptors it is handed, in the places asked for
// (even when they are each other's), and a failure before its program runs comes back to the
// caller as an errno, with no child left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/spawn_child.h"
#include "tests/support/tool_process.h"

namespace {

std::string drain(int fd) {
  std::string text;
  char block[512];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  close(fd);
  return text;
}

// The shell reports what it got: its input's line, a line on each output, one on descriptor 7,
// its process group, and which of the caller's other descriptors (its arguments) it has.
const char *const REPORTER =
    "read -r line; echo \"out:$line\"; echo err >&2; echo kept >&7;"
    "read -r pid comm state ppid pgrp rest < /proc/$$/stat; [ \"$pgrp\" = $$ ] && echo own-group;"
    "for fd; do [ -e /proc/$$/fd/$fd ] && echo leaked:$fd; done; exit 0";

// A close-on-exec pipe, out of the way of the numbers the child is handed.
void high_pipe(int ends[2]) {
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  for (int k = 0; k < 2; k++) {
    int moved = fcntl(ends[k], F_DUPFD_CLOEXEC, 30);
    close(ends[k]);
    ends[k] = moved;
  }
}

TEST(SpawnChild, HandsOverExactlyTheDescriptorsAsked) {
  int in[2], out[2], err[2], kept[2];
  for (int *ends : {in, out, err, kept}) high_pipe(ends);
  ASSERT_EQ(write(in[1], "hello\n", 6), 6);
  close(in[1]);
  // A helper whose 1 and 2 are the two pipes hands the child its 2 as standard output and its
  // 1 as standard error: placing one must not close the other.
  pid_t helper = fork();
  if (helper == 0) {
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || dup3(kept[1], 7, O_CLOEXEC) < 0) _exit(101);
    const int handed[] = {7};
    std::string others[8];
    int fds[] = {in[0], in[1], out[0], out[1], err[0], err[1], kept[0], kept[1]};
    char *argv[13] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(REPORTER),
                      const_cast<char *>("sh")};
    for (int k = 0; k < 8; k++) {
      others[k] = std::to_string(fds[k]);
      argv[4 + k] = others[k].data();
    }
    const struct child_plan plan = {.path = "/bin/sh", .argv = argv, .stdio = {in[0], 2, 1}, .kept = handed,
                                    .kept_count = 1, .own_group = true, .mask = nullptr};
    pid_t child = 0;
    if (spawn_child(&plan, &child) != 0) _exit(102);
    int status = 0;
    waitpid(child, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 103);
  }
  for (int fd : {in[0], out[1], err[1], kept[1]}) close(fd);
  std::string on_out = drain(out[0]), on_err = drain(err[0]), on_kept = drain(kept[0]);
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(on_err, "out:hello\nown-group\n") << "standard output is what was the helper's 2";
  EXPECT_EQ(on_out, "err\n");
  EXPECT_EQ(on_kept, "kept\n");
}

TEST(SpawnChild, AFailureBeforeTheProgramRunsComesBackAsItsErrno) {
  scratch_dir dir;
  std::string plain = dir.path + "/plain";
  write_file_bytes(plain, "not a program\n");
  const int closed[] = {200};
  const struct {
    const char *path;
    const int *kept;
    int error;
  } cases[] = {
      {"/nonexistent/program", nullptr, ENOENT},
      {plain.c_str(), nullptr, EACCES},
      {"/bin/true", closed, EBADF},  // a descriptor to hand over that is not open
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    char *const argv[] = {const_cast<char *>(c.path), nullptr};
    const struct child_plan plan = {.path = c.path, .argv = argv, .stdio = {-1, -1, -1}, .kept = c.kept,
                                    .kept_count = c.kept != nullptr ? 1 : 0, .own_group = false, .mask = nullptr};
    pid_t child = 0;
    EXPECT_EQ(spawn_child(&plan, &child), c.error);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the failed child was reaped";
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
