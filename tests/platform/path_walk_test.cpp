// Names walked as the kernel's link protections would walk them, whatever the sysctl says:
// which links are followed where, and what the walk finds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/path_walk.h"
#include "tests/support/tool_process.h"

namespace {

// Links another user made, in directories of each kind: followed only where the directory is
// not shared, or the link is its owner's or the caller's.
TEST(PathWalk, FollowsALinkOnlyWhereTheKernelProtectionWould) {
  if (!can_run_as_other_user()) GTEST_SKIP() << "making another user's link needs root";
  // Resolved first, so that the paths and messages expected below can be compared letter for
  // letter even if the temporary directory is itself reached through a link.
  std::string base = real_path(make_temp_dir());
  write_file_bytes(base + "/target", "x");
  // A link is refused when three things meet: its directory is sticky, group or others may write
  // there, and its owner is neither the caller nor the directory's owner. Each followed case
  // breaks one of them: 01755 is sticky but not shared, 0777 is shared but not sticky. The caller
  // is root here, so owner 0 means the caller.
  const struct {
    const char *name;
    mode_t dir_mode;
    uid_t dir_owner, link_owner;
    bool followed;
  } cases[] = {
      {"sticky_world_writable", 01777, 0, OTHER_USER, false},
      {"sticky_group_writable", 01770, 0, OTHER_USER, false},
      {"callers_link", 01777, 0, 0, true},
      {"directory_owners_link", 01777, OTHER_USER, OTHER_USER, true},
      {"not_sticky", 0777, 0, OTHER_USER, true},
      {"sticky_but_not_shared", 01755, 0, OTHER_USER, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = base + "/" + c.name;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), c.dir_owner, c.dir_owner), 0);
    // Set apart from mkdir, whose mode is cut down by the umask.
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    plant_link(base + "/target", dir + "/out.hex", c.link_owner);
    walked_path found;
    int error = walk_path((dir + "/out.hex").c_str(), found);
    if (c.followed) {
      EXPECT_EQ(error, 0) << strerror(error);
      EXPECT_EQ(found.path, base + "/target");
      EXPECT_EQ(found.name, "target");
    } else {
      EXPECT_EQ(error, EACCES);
      EXPECT_EQ(found.refusal, "the symbolic link " + dir + "/out.hex is another user's, in sticky directory " + dir +
                                   ": not followed");
      // A refused walk hands back no directory descriptor.
      EXPECT_EQ(found.dir_fd, -1);
    }
  }
}

// The rule holds for every link on the way, not only the last name's.
TEST(PathWalk, AppliesTheRuleToEveryLinkOnTheWay) {
  if (!can_run_as_other_user()) GTEST_SKIP() << "making another user's link needs root";
  std::string base = real_path(make_temp_dir());
  std::string shared = base + "/shared", sub = base + "/sub";
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  // The umask may have taken the write bits from mkdir's mode, and without them the directory
  // would not count as shared.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  plant_link(sub, shared + "/dir", OTHER_USER);
  plant_link(sub + "/file", shared + "/file", OTHER_USER);
  ASSERT_EQ(symlink((shared + "/file").c_str(), (base + "/mine").c_str()), 0);
  // The other user's link stands in the middle of the first name, is reached through the caller's
  // own link in the second, and comes before \"..\" in the third. A walk that cancelled \"dir/..\"
  // as mere text would miss that last one.
  for (const std::string &name : {shared + "/dir/out.hex", base + "/mine", shared + "/dir/../x"}) {
    SCOPED_TRACE(name);
    walked_path found;
    EXPECT_EQ(walk_path(name.c_str(), found), EACCES);
    EXPECT_NE(found.refusal.find("is another user's, in sticky directory " + shared), std::string::npos)
        << found.refusal;
  }
}

// A walk succeeds if the directory of the last name exists, even when the last name itself does
// not: sub/up/../new gives base/new. On failure the path and the entry stay empty.
TEST(PathWalk, FindsWhatTheNameStandsFor) {
  std::string base = real_path(make_temp_dir());
  ASSERT_EQ(mkdir((base + "/sub").c_str(), 0755), 0);
  write_file_bytes(base + "/sub/file", "x");
  // A relative target counts from the directory that holds the link, not from the working
  // directory.
  ASSERT_EQ(symlink("sub/file", (base + "/relative").c_str()), 0);
  // Leads from sub back to sub, so up/up/./file is still sub/file.
  ASSERT_EQ(symlink("../sub", (base + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink("missing/later", (base + "/sub/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", (base + "/loop").c_str()), 0);
  const struct {
    std::string name;
    int error;
    std::string path, entry;
  } cases[] = {
      {base + "/sub/file", 0, base + "/sub/file", "file"},
      {base + "/relative", 0, base + "/sub/file", "file"},
      {base + "/sub/up/up/./file", 0, base + "/sub/file", "file"},
      {base + "/sub/up/../new", 0, base + "/new", "new"},  // .. of where the link led
      {base + "/sub/", 0, base + "/sub", "."},
      {base + "/sub/dangling", ENOENT, "", ""},  // its directory is missing too
      {base + "/missing/x", ENOENT, "", ""},
      {base + "/sub/file/x", ENOTDIR, "", ""},
      {base + "/loop", ELOOP, "", ""},
      {base + "/" + std::string(256, 'n'), ENAMETOOLONG, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    walked_path found;
    EXPECT_EQ(walk_path(c.name.c_str(), found), c.error);
    EXPECT_EQ(found.path, c.path);
    EXPECT_EQ(found.name, c.entry);
    // The directory stays open for the caller exactly when the walk succeeded.
    EXPECT_EQ(found.dir_fd >= 0, c.error == 0);
  }
}

// /dev/stdout leads through /proc to whatever standard output is, which may have no name.
TEST(PathWalk, ProcLinksAreTheKernels) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Kept so that standard output can be put back after the walk.
  int saved = dup(1);
  ASSERT_EQ(dup2(fds[1], 1), 1);
  walked_path found;
  int error = walk_path("/dev/stdout", found);
  // Put back before the checks, so that a failure is printed on the real standard output and not
  // into the pipe.
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(error, 0) << strerror(error);
  // A pipe has no directory entry to hand back, so the walk gives a descriptor of the object
  // itself and leaves dir_fd at -1.
  EXPECT_GE(found.object_fd, 0);
  EXPECT_EQ(found.dir_fd, -1);
  EXPECT_EQ(found.path.rfind("pipe:[", 0), 0u) << found.path;
  struct stat st;
  ASSERT_EQ(fstat(found.object_fd, &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  close(fds[0]);
  close(fds[1]);
}

// Two names are one file if they share an inode, as a hard link does, or if they end at the same
// entry of the same directory. The second rule is needed for files that do not exist yet and so
// have no inode.
TEST(PathWalk, SameFileByEntryOrByInode) {
  std::string base = real_path(make_temp_dir());
  write_file_bytes(base + "/a", "x");
  ASSERT_EQ(link((base + "/a").c_str(), (base + "/hard").c_str()), 0);
  ASSERT_EQ(symlink("a", (base + "/soft").c_str()), 0);
  walked_path a, hard, soft, dotted, missing, other;
  ASSERT_EQ(walk_path((base + "/a").c_str(), a), 0);
  ASSERT_EQ(walk_path((base + "/hard").c_str(), hard), 0);
  // The walk follows the last link too, so soft ends at the entry a.
  ASSERT_EQ(walk_path((base + "/soft").c_str(), soft), 0);
  ASSERT_EQ(walk_path((base + "/./missing").c_str(), dotted), 0);
  ASSERT_EQ(walk_path((base + "/missing").c_str(), missing), 0);
  ASSERT_EQ(walk_path((base + "/other").c_str(), other), 0);
  EXPECT_TRUE(same_file(a, hard));
  EXPECT_TRUE(same_file(a, soft));
  EXPECT_TRUE(same_file(dotted, missing)) << "one missing file by two names";
  EXPECT_FALSE(same_file(missing, other));
  EXPECT_FALSE(same_file(a, missing));
}

}  // namespace
