// Giving up root after the port is taken, through replaced identity calls: a setuid tool must
// end up as its real user and group for good, or refuse to go on.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/privileges.h"

namespace {

// A pretend process identity that the replaced calls read and change.
struct pretend_process {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  std::vector<std::string> calls;
  const char *failing = "";      // name of a call that fails with EPERM
  bool kernel_ignores_drop = false;  // setresuid "succeeds" but leaves the ids as they were
  bool root_regainable = false;      // the check's attempt to regain root succeeds
};

pretend_process p;

bool fails(const char *name) {
  p.calls.push_back(name);
  if (std::string(p.failing) == name) {
    errno = EPERM;
    return true;
  }
  return false;
}

int fake_getresuid(uid_t *r, uid_t *e, uid_t *s) {
  *r = p.ruid, *e = p.euid, *s = p.suid;
  return 0;
}
int fake_getresgid(gid_t *r, gid_t *e, gid_t *s) {
  *r = p.rgid, *e = p.egid, *s = p.sgid;
  return 0;
}
int fake_setresgid(gid_t r, gid_t e, gid_t s) {
  if (fails("setresgid")) return -1;
  p.rgid = r, p.egid = e, p.sgid = s;
  return 0;
}
int fake_setresuid(uid_t r, uid_t e, uid_t s) {
  bool regain = e == 0 && r == static_cast<uid_t>(-1);
  if (regain) {
    p.calls.push_back("regain");
    if (!p.root_regainable) {
      errno = EPERM;
      return -1;
    }
    p.euid = 0;
    return 0;
  }
  if (fails("setresuid")) return -1;
  if (!p.kernel_ignores_drop) p.ruid = r, p.euid = e, p.suid = s;
  return 0;
}

class drop : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = identity;
    identity = {fake_getresuid, fake_getresgid, fake_setresgid, fake_setresuid};
    p = pretend_process{};
  }
  void TearDown() override { identity = saved_; }
  void process(uid_t ruid, uid_t euid, gid_t rgid, gid_t egid) {
    p.ruid = ruid, p.euid = p.suid = euid;
    p.rgid = rgid, p.egid = p.sgid = egid;
  }
  int run() { return drop_privileges(reason_, sizeof reason_); }
  std::string reason() const { return reason_; }

 private:
  identity_calls saved_{};
  char reason_[200] = "";
};

TEST_F(drop, nothing_to_drop_changes_nothing) {
  for (uid_t who : {1000u, 0u}) {
    process(who, who, who, who);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(p.calls.empty()) << "ordinary user or root itself: uid " << who;
  }
}

TEST_F(drop, setuid_root_ends_as_the_real_user_for_good) {
  process(1000, 0, 100, 100);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(p.calls, (std::vector<std::string>{"setresgid", "setresuid", "regain"}));
  EXPECT_EQ(p.euid, 1000u);
  EXPECT_EQ(p.suid, 1000u);
  EXPECT_EQ(p.sgid, 100u);
}

TEST_F(drop, setgid_only_gives_up_the_group) {
  process(1000, 1000, 100, 7);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(p.egid, 100u);
  EXPECT_EQ(p.sgid, 100u);
}

struct failure_case {
  const char *name;
  const char *failing;
  bool kernel_ignores_drop;
  bool root_regainable;
  const char *reason;
};

TEST_F(drop, refuses_to_go_on_when_the_drop_fails_or_does_not_hold) {
  const failure_case cases[] = {
      {"group", "setresgid", false, false, "setresgid: Operation not permitted"},
      {"user", "setresuid", false, false, "setresuid: Operation not permitted"},
      {"ignored", "", true, false, "the process still has its raised user or group"},
      {"regained", "", false, true, "root could be regained after the drop"},
  };
  for (const auto &c : cases) {
    process(1000, 0, 100, 100);
    p.failing = c.failing;
    p.kernel_ignores_drop = c.kernel_ignores_drop;
    p.root_regainable = c.root_regainable;
    EXPECT_EQ(run(), -1) << c.name;
    EXPECT_EQ(reason(), c.reason) << c.name;
  }
}

}  // namespace
