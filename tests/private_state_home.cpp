// Every unit test runs with a state home of its own unless one is given from outside: a test that
// saves in place, or starts a program that settles rollback copies, never writes below the real
// home.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

class PrivateStateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("XDG_STATE_HOME")) return;
    std::string folder = (std::filesystem::temp_directory_path() / "korvane-state-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << "no state home could be made for the tests";
    folder_ = folder;
    ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    ::unsetenv("XDG_STATE_HOME");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

[[maybe_unused]] const ::testing::Environment* const kPrivateStateHome =
    ::testing::AddGlobalTestEnvironment(new PrivateStateHome);

}  // namespace
