// The user's data folder and the lock on a folder.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/folder_lock.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Sets or removes an environment variable for the test's duration.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(const char* n, const char* value) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
    if (value) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  ~ScopedEnv() {
    if (old) {
      setenv(name.c_str(), old->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

// The path told without making the folder is the one made: below an
// absolute XDG_DATA_HOME, else below ~/.local/share. The folders made on the
// way are the user's alone.
TEST(UserDataFolder, ThePathWithoutMakingItIsTheOneMade) {
  test::TempDir dir;
  struct Case {
    const char* data_home;  // below the temporary folder; none: unset
    const char* expected;   // below the temporary folder
  };
  const Case cases[] = {
      {"/data", "/data/Kelvark/Torvane/"},
      {"/xdg/", "/xdg/Kelvark/Torvane/"},
      {nullptr, "/home/.local/share/Kelvark/Torvane/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv home("HOME", dir.sub("home").c_str());
    ScopedEnv data("XDG_DATA_HOME", c.data_home ? (dir.path() + c.data_home).c_str() : nullptr);
    const std::string expected = dir.path() + c.expected;
    EXPECT_EQ(Platform::user_data_folder_path(), expected);
    EXPECT_FALSE(std::filesystem::exists(expected));
    EXPECT_EQ(Platform::user_data_folder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    for (const std::string& made : {expected + "..", expected}) {
      EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
    }
  }
  ScopedEnv home("HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(Platform::user_data_folder_path(), std::nullopt);
  EXPECT_EQ(Platform::user_data_folder(), std::nullopt);
}

// An empty or relative XDG_DATA_HOME or HOME counts as not set. Only the
// path is asked for: a wrong build would make the folder in the current
// folder or at the root.
TEST(UserDataFolder, AnEmptyOrRelativeXdgDataHomeOrHomeIsIgnored) {
  test::TempDir dir;
  for (const char* relative : {"", "rel", "rel/", "./x"}) {
    SCOPED_TRACE(relative);
    {
      ScopedEnv data("XDG_DATA_HOME", relative);
      {
        ScopedEnv home("HOME", dir.sub("home").c_str());
        EXPECT_EQ(Platform::user_data_folder_path(), dir.path() + "/home/.local/share/Kelvark/Torvane/");
      }
      ScopedEnv home("HOME", nullptr);
      EXPECT_EQ(Platform::user_data_folder_path(), std::nullopt);
    }
    ScopedEnv home("HOME", relative);
    {
      ScopedEnv data("XDG_DATA_HOME", dir.sub("data").c_str());
      EXPECT_EQ(Platform::user_data_folder_path(), dir.path() + "/data/Kelvark/Torvane/");
    }
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(Platform::user_data_folder_path(), std::nullopt);
  }
}

TEST(FolderLock, OneHolderAtATime) {
  test::TempDir dir;
  std::optional<FolderLock> first(std::in_place, dir.path());
  EXPECT_EQ(first->state(), FolderLock::State::Held);
  {
    FolderLock second(dir.path());
    EXPECT_EQ(second.state(), FolderLock::State::InUse);
  }
  first.reset();
  FolderLock third(dir.path());
  EXPECT_EQ(third.state(), FolderLock::State::Held);

  FolderLock missing(dir.sub("missing"));
  EXPECT_EQ(missing.state(), FolderLock::State::Failed);
  EXPECT_EQ(missing.error(), "No such file or directory");
  // Nothing is left in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace torvane
