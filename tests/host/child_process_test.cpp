// The tests' way of running a program: what it is given and what comes
// back, and the bound on its time that keeps a hung child from holding a
// test to ctest's own limit.
#include "child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "temp_dir.h"

namespace sg {
namespace {

TEST(ChildProcess, GetsItsFolderEnvironmentAndOutputs) {
  TempDir dir;
  ::setenv("SG_CHILD_KEPT", "kept", 1);
  ::setenv("SG_CHILD_GONE", "there", 1);
  Ended ended = RunToEnd(
      {"sh", "-c",
       "pwd; echo \"$SG_CHILD_KEPT ${SG_CHILD_GONE-unset} $SG_CHILD_SET\"; read x || echo no "
       "input >&2; exit 3"},
      {.dir = dir.path, .env = {"SG_CHILD_GONE", "SG_CHILD_SET=set"}});
  ::unsetenv("SG_CHILD_KEPT");
  ::unsetenv("SG_CHILD_GONE");
  EXPECT_EQ(ended.code, 3);
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.out, dir.path.string() + "\nkept unset set\n");
  EXPECT_EQ(ended.err, "no input\n");

  // Or into files, for the test to read: none of it in what Wait gives.
  Child child({"sh", "-c", "head -c 200000 /dev/zero; echo said >&2"},
              {.out = {.file = dir.path / "out"}, .err = {.file = dir.path / "err"}});
  ended = child.Wait();
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(Slurp(dir.path / "out"), std::string(200000, '\0'));
  EXPECT_EQ(Slurp(dir.path / "err"), "said\n");
  EXPECT_EQ(ended.out + ended.err, "");
}

TEST(ChildProcess, EndedBySignalOrPastItsTime) {
  Child signalled({"sleep", "30"});
  ASSERT_TRUE(signalled.Running());
  signalled.Signal(SIGTERM);
  Ended ended = signalled.Wait();
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(ended.code, 128 + SIGTERM);
  EXPECT_FALSE(signalled.Running());

  EXPECT_NONFATAL_FAILURE(ended = RunToEnd({"sleep", "30"}, {.limit = std::chrono::seconds(1)}),
                          "sleep still running after 1 s; killed");
  EXPECT_EQ(ended.signal, SIGKILL);

  EXPECT_NONFATAL_FAILURE(RunToEnd({"/no/such/program"}), "cannot start /no/such/program");
}

}  // namespace
}  // namespace sg
