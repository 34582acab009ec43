// One process at a time per chip file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sim/virtual_programmer.h"
#include "tests/support/tool_process.h"

namespace {

// Runs `body` in a child process and returns what it wrote back.
template <typename F>
std::string in_child(F body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string answer = body();
    ssize_t written = write(pipe_fds[1], answer.data(), answer.size());
    // _exit ends the child without running the exit handlers and test teardown it inherited from
    // the parent through fork.
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(pipe_fds[1]);
  std::string answer;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An answer of "" means success to the callers, so a child that crashed or could not write must
  // return something else.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return answer;
}

}  // namespace

TEST(SimChipLock, SecondUserOfTheSameChipIsRefused) {
  std::string chip = make_temp_dir() + "/dev.hex";
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  ASSERT_EQ(vp::acquire(), "");
  EXPECT_EQ(vp::acquire(), "") << "taking it again in the same run is fine";

  // The fork happens while the parent holds the chip, so the child competes with a live holder.
  // The first non-empty reason is kept, whichever of the two calls gives it.
  std::string refused = in_child([&] {
    std::string reason = vp::configure("chip=" + chip);
    if (reason.empty()) reason = vp::acquire();
    // A refused programmer never writes the chip file, whatever happens after.
    vp::set_stored_word(0, 0x0000);
    vp::write_register(0, 0x08);
    vp::write_register(0, 0x00);
    vp::finish();
    return reason;
  });
  EXPECT_EQ(refused, "chip file " + chip + " is in use by another process");
  EXPECT_FALSE(file_exists(chip));

  // Another chip file is another device.
  EXPECT_EQ(in_child([&] {
              vp::configure("chip=" + chip + "2");
              return vp::acquire();
            }),
            "");

  vp::finish();  // lets the chip go
  EXPECT_FALSE(file_exists(chip)) << "nothing was stored: a missing file is the same blank device";
  // The same two calls that were refused above now succeed, which shows that finish released the
  // chip.
  EXPECT_EQ(in_child([&] {
              vp::configure("chip=" + chip);
              return vp::acquire();
            }),
            "");
}

// What another process left in the file between configure and acquire is what counts.
TEST(SimChipLock, AcquireLoadsTheFileAgain) {
  std::string chip = make_temp_dir() + "/dev.hex";
  write_file_bytes(chip, ":020000001111DC\n:00000001FF\n");
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  EXPECT_EQ(vp::stored_word(0), 0x1111);
  // Rewriting between the two calls tells the loads apart: word 0 reads 0x1111 after configure and
  // must read 0x2222 after acquire.
  write_file_bytes(chip, ":020000002222BA\n:00000001FF\n");
  ASSERT_EQ(vp::acquire(), "");
  EXPECT_EQ(vp::stored_word(0), 0x2222);

  write_file_bytes(chip, "garbage\n");
  ASSERT_EQ(vp::configure("chip=" + chip), "chip file " + chip + ": line 1: not a HEX record");
  write_file_bytes(chip, ":020000001111DC\n:00000001FF\n");
  // A valid file gets configure through, so the garbage written next can only be noticed by
  // acquire, which must give the same message as configure did.
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  write_file_bytes(chip, "garbage\n");
  EXPECT_EQ(vp::acquire(), "chip file " + chip + ": line 1: not a HEX record");
  vp::finish();
  EXPECT_EQ(read_file(chip), "garbage\n") << "refused: the file is not ours to write";
}

TEST(SimChipLock, NothingToLockWithoutAChipFile) {
  ASSERT_EQ(vp::configure(""), "");
  EXPECT_EQ(vp::acquire(), "");
  // The parent has already acquired without a chip file and has not finished, yet the child's
  // acquire must succeed too.
  EXPECT_EQ(in_child([] {
              vp::configure("");
              return vp::acquire();
            }),
            "");
}
