#pragma once
// A table of bad inputs, each converted on its own: every one must get
// exactly one line on standard error naming it, exit status 1, and leave the
// output folder as empty as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/run_program.h"
#include "tests/host/scratch_folder.h"
#include "tests/support/fixtures.h"

struct InputCase {
  const char* name;
  const char* command;  // decode or encode
  const char* form;     // --via, or null for the default
  std::vector<uint8_t> input;
  std::string message;  // what follows "pctconv: FILE: "
};

template <size_t N>
void ExpectEachFailsAlone(const InputCase (&cases)[N]) {
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder in("bad-in");
    ScratchFolder out("bad-out");
    const std::string input = in / "input";
    ASSERT_TRUE(WriteFileBytes(input, c.input));
    std::vector<std::string> arguments = {c.command, input, out / "output"};
    if (c.form != nullptr) arguments.insert(arguments.begin() + 1, {"--via", c.form});
    const ProgramRun run = RunPctconv(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pctconv: " + input + ": " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(out.Files().empty());
  }
}

// Ctrl-C, pressed at a transfer's third progress call: the transfer stops,
// nothing is written, later inputs are not started, and the status is 130.
struct InterruptCase {
  const char* command;
  const char* form;
  std::string input;
};

inline void ExpectInterrupted(const InterruptCase& c) {
  SCOPED_TRACE(std::string(c.command) + " --via " + c.form);
  ScratchFolder out("interrupt-out");
  const ProgramRun run = RunPctconv({c.command, "-j", "1", "--via", c.form, "-o", out.path, c.input,
                                     FixturePath("gm-d32-5x3.pct")},
                                    {"PCTCONV_TEST_INTERRUPT_AT=3"});
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("pctconv: interrupted; "), std::string::npos) << run.err;
  EXPECT_TRUE(out.Files().empty());
}
