// SPDX-License-Identifier: Apache-2.0
// `--module` takes the module alone: not a library that merely depends on it, nor one of the
// libraries the shell itself runs on, and each refusal says what the file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;

struct ModuleFileCase {
  const char* name;
  fs::path module;
  int status;
  const char* err;  // a part of standard error, or "" for none at all
};

TEST(ModuleFile, OnlyTheModuleIsTaken) {
  test_support::TempFolder dir("shell-module-file");
  const fs::path copy = dir.Path() / "copy-of-the-module.so";
  fs::copy_file(ETC_MODULE_PATH, copy);
  const ModuleFileCase cases[] = {
      {.name = "the module", .module = ETC_MODULE_PATH, .status = 0, .err = ""},
      {.name = "a copy of the module under another name", .module = copy, .status = 0, .err = ""},
      {.name = "a library that depends on the module",
       .module = ETC_DEPENDENT_PATH,
       .status = 2,
       .err =
           "is a shared library but not the ellipse tool's module: it defines no CreateQuilCoreComponent of its own; "
           "the one found is "},
      {.name = "a host library the shell runs on",
       .module = ETC_HOST_LIBRARY_PATH,
       .status = 2,
       .err = "is a shared library but not the ellipse tool's module: it is one of the libraries ellipse-shell itself "
              "runs on"},
  };
  for (const ModuleFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ShellOptions options;
    options.input = "new\nadd arc 0 90\nnodes\n";
    const test_support::ShellRun run =
        test_support::RunProgram({ETC_SHELL_PATH, "--prefs", "none", "--module", c.module.string(), "-"}, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find("1 arc start=0 end=90000000"), std::string::npos) << run.out;
      continue;
    }
    EXPECT_NE(run.err.find("error: " + c.module.string() + " " + c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("stayed in the process"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "the first line ran";
  }
}

}  // namespace
