// Whole runs of the sg binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SgRun {
  int code = -1;
  std::string out, err;
};

std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs sg in a folder of its own, so that its DOS sees only what a test puts there.
class Sg : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sg_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  SgRun Run(const std::vector<std::string>& args, const std::string& env = "") {
    std::string command =
        "cd " + Quoted(dir_.string()) + " && " + env + " " + Quoted(SG_BINARY_DIR "/host/sg");
    for (const auto& a : args) command += " " + Quoted(a);
    command +=
        " >" + Quoted((dir_ / "out.txt").string()) + " 2>" + Quoted((dir_ / "err.txt").string());
    int status = std::system(command.c_str());
    SgRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(dir_ / "out.txt");
    run.err = Slurp(dir_ / "err.txt");
    return run;
  }

  fs::path dir_;
};

TEST_F(Sg, HostRefusalsComeBeforeTheBoot) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const Case kCases[] = {
      {{"--headless", "--frobnicate", "x"}, 2, "--frobnicate"},
      {{"--headless", "--keys=10 dwon", "x"}, 2, "\"dwon\""},
      {{"--headless", std::string(130, 'x')}, 1, "at most 126"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    SgRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Sg, Version) {
  SgRun run = Run({"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "sg 1.30\n");
}

TEST_F(Sg, WithoutADisplayTheWindowSuggestsHeadless) {
  SgRun run = Run({"x"}, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

}  // namespace
