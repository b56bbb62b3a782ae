// Building the demo as `scripts/run --demo` does, while the person who started
// it types: the programs that the scripts, the folder tool and the fixtures
// start read none of it, and the tool keeps only whole films.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void write_program(const std::string& path, const std::string& text) {
  test::write_text(path, text);
  fs::permissions(path, fs::perms::owner_all);
}

struct DemoFilms {
  test::ProcessResult run;
  std::vector<std::uint8_t> intro;
  std::vector<std::uint8_t> character;
};

DemoFilms make_films(const std::string& folder, std::optional<std::string> input,
                     std::map<std::string, std::optional<std::string>> env = {}) {
  test::ProcessOptions o = test::demo_folder_options(folder, true);
  o.input = std::move(input);
  o.env = std::move(env);
  // ffmpeg waiting for a command never ends by itself: the run is ended
  // (with everything it started) long after a whole build would have ended.
  o.timeout = std::chrono::seconds(120);
  DemoFilms films{test::run_process(o), {}, {}};
  if (fs::exists(folder + "/INTRO1.MPG")) films.intro = test::read_file(folder + "/INTRO1.MPG");
  if (fs::exists(folder + "/MenuData/CH00.avi")) films.character = test::read_file(folder + "/MenuData/CH00.avi");
  return films;
}

TEST(DemoBuildInput, KeysTypedWhileTheFilmsAreMadeChangeNothing) {
  // No input at all, then what ffmpeg makes of keys it reads: "q" stops it
  // at once, "c" waits for a command (for ever once no line end comes), "c"
  // and a line end shows the command prompt and an error. The builds run
  // side by side.
  const std::vector<std::optional<std::string>> typed{std::nullopt, "q\n", "c", "c\n"};
  test::TempDir dir;
  std::vector<std::future<DemoFilms>> builds;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    builds.push_back(std::async(std::launch::async, make_films, dir.sub("demo" + std::to_string(i)), typed[i],
                                std::map<std::string, std::optional<std::string>>{}));
  }
  const DemoFilms plain = builds[0].get();
  ASSERT_EQ(plain.run.exit_code, 0) << plain.run.err;
  EXPECT_EQ(plain.run.err, "");
  EXPECT_FALSE(plain.intro.empty());
  EXPECT_FALSE(plain.character.empty());
  for (std::size_t i = 1; i < typed.size(); ++i) {
    const DemoFilms films = builds[i].get();
    EXPECT_FALSE(films.run.timed_out) << *typed[i];
    EXPECT_EQ(films.run.exit_code, 0) << *typed[i] << films.run.err;
    EXPECT_EQ(films.run.err, "") << *typed[i];
    EXPECT_TRUE(films.intro == plain.intro) << *typed[i] << ": " << films.intro.size() << " bytes";
    EXPECT_TRUE(films.character == plain.character) << *typed[i] << ": " << films.character.size() << " bytes";
  }
}

TEST(DemoBuildInput, AFilmThatFfmpegLeftShortIsRefused) {
  // ffmpeg in the tool's path runs the real one, then shortens the film
  // named: with options that stop it early, or by cutting the file.
  struct Case {
    const char* film;     // the end of the file name the tool gives ffmpeg
    const char* options;  // output options added
    const char* cut;      // the size the file is cut to (a shell expression), or none
    const char* message;
  };
  const Case cases[] = {
      {"intro.mpg", "", "0", "the intro film that ffmpeg made is not whole: 0 of 100 pictures"},
      {"intro.mpg", "-t 1", nullptr, "the intro film that ffmpeg made is not whole"},
      {"intro.mpg", "", "$(($(stat -c %s \"$out\") / 2))", "the intro film that ffmpeg made is not whole"},
      {"ch.avi", "-t 0.5", nullptr, "the character film that ffmpeg made is not whole: 5 of 10 pictures"},
      {"ch.avi", "", "$(($(stat -c %s \"$out\") * 3 / 4))", "the character film that ffmpeg made is not whole"},
  };
  const std::string real = test::find_tool("ffmpeg");
  const char* path = std::getenv("PATH");
  test::TempDir dir;
  std::vector<std::future<DemoFilms>> builds;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string bin = dir.sub("bin" + std::to_string(i));
    fs::create_directories(bin);
    write_program(bin + "/ffmpeg",
                  "#!/bin/bash\nargs=(\"$@\")\nout=${args[-1]}\nunset 'args[-1]'\n"
                  "if [[ $out != *" + std::string(c.film) + " ]]; then exec " + real + " \"$@\"; fi\n" +
                      real + " \"${args[@]}\" " + c.options + " \"$out\" || exit\n" +
                      (c.cut ? "truncate -s " + std::string(c.cut) + " \"$out\"\n" : std::string()));
    builds.push_back(std::async(std::launch::async, make_films, dir.sub("demo" + std::to_string(i)), std::nullopt,
                                std::map<std::string, std::optional<std::string>>{
                                    {"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}}));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const DemoFilms films = builds[i].get();
    EXPECT_EQ(films.run.exit_code, 1) << c.film << " " << c.options;
    EXPECT_TRUE(contains(films.run.err, std::string("make_game_folder: ") + c.message)) << films.run.err;
    EXPECT_FALSE(fs::exists(dir.sub("demo" + std::to_string(i)))) << c.film << " " << c.options;
  }
}

TEST(DemoBuildInput, TheScriptsGiveTheProgramsTheyStartNoInput) {
  // Stand-ins keep what they read: scripts/demo's folder tool (in a build
  // folder of stand-ins), and the package manager of scripts/setup, to
  // which every package seems missing.
  test::TempDir dir;
  const std::string keep = "cat >>" + test::shell_quote(dir.sub("typed")) + "\n";
  struct Case {
    std::string script;
    std::vector<std::string> args;
    std::map<std::string, std::string> programs;  // in a folder first on PATH
  };
  const Case cases[] = {
      {"scripts/demo",
       {dir.sub("bin"), dir.sub("demo")},
       {{"make_game_folder", "#!/bin/sh\nmkdir -p \"$1\"\n" + keep}, {"torvane", "#!/bin/sh\n"}}},
      {"scripts/setup",
       {},
       {{"dpkg-query", "#!/bin/sh\nexit 1\n"}, {"apt-get", "#!/bin/sh\n" + keep}, {"sudo", "#!/bin/sh\nexec \"$@\"\n"}}},
  };
  const char* path = std::getenv("PATH");
  for (const Case& c : cases) {
    fs::remove_all(dir.sub("bin"));
    fs::create_directories(dir.sub("bin"));
    for (const auto& [name, text] : c.programs) write_program(dir.sub("bin/" + name), text);
    test::write_text(dir.sub("typed"), "");
    test::ProcessOptions o;
    o.binary = TORVANE_SOURCE_DIR "/" + c.script;
    o.args = c.args;
    o.cwd = dir.path();
    o.env = {{"PATH", dir.sub("bin") + ":" + (path ? path : "/usr/bin:/bin")}};
    o.input = "q\n";
    const test::ProcessResult r = test::run_process(o);
    EXPECT_EQ(r.exit_code, 0) << c.script << ": " << r.err;
    EXPECT_EQ(test::read_text(dir.sub("typed")), "") << c.script;
  }
}

// The fixtures' shell commands (sox, ImageMagick, ffmpeg) read nothing that
// waits on the test program's own standard input.
TEST(DemoBuildInput, FixtureCommandsReadNoInput) {
  test::TempDir dir;
  int typed[2];
  ASSERT_EQ(pipe(typed), 0);
  ASSERT_EQ(write(typed[1], "q\nq\n", 4), 4);
  close(typed[1]);
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(typed[0], 0), 0);
  close(typed[0]);
  const int status = test::run_shell("head -c 2 >" + test::shell_quote(dir.sub("read")));
  const std::string output = test::run_shell_output("head -c 2");
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::read_text(dir.sub("read")), "");
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace torvane
