/*
 * Checks that a plan runs its steps in the order they were added, hands each one the parts made
 * for it, and stops at the first step that fails or has a part that throws. Recorder queues
 * numbered steps that log the parts they receive, and expected_seen builds the same log without a
 * plan, for comparison.
 */
#include "icons/icon_plan.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace ks {
namespace {

// Steps with 0 to 3 parts each; the parts name their step and place.
struct Recorder {
  std::vector<std::string> seen;  // per step run: its parts, joined

  void add_steps(IconPlan& plan, int count, int failing) {
    for (int step = 0; step < count; ++step) {
      std::vector<IconPlan::Make> parts;
      // Step 4 has no parts and logs an empty string; step 7 logs "7.0 7.1 7.2 ".
      for (int part = 0; part < step % 4; ++part) {
        parts.push_back([step, part] { return MadePart(std::to_string(step) + "." + std::to_string(part)); });
      }
      // The step keeps a pointer to this recorder, which must stay in place until run() returns.
      plan.add(std::move(parts),
               [this, step, failing](std::vector<MadePart>& made) -> std::expected<void, std::string> {
                 std::string joined;
                 for (const MadePart& part : made) joined += part.value() + " ";
                 seen.push_back(joined);
                 if (step == failing) return std::unexpected("step " + std::to_string(step) + " failed");
                 return {};
               });
    }
  }
};

std::vector<std::string> expected_seen(int steps) {
  std::vector<std::string> seen;
  for (int step = 0; step < steps; ++step) {
    std::string joined;
    for (int part = 0; part < step % 4; ++part) joined += std::to_string(step) + "." + std::to_string(part) + " ";
    seen.push_back(joined);
  }
  return seen;
}

TEST(IconPlanConcurrency, StepsRunInOrderWithTheirPartsUntilTheFirstFailure) {
  // No step is numbered -1, so that run succeeds; the others fail at the first, a middle and the
  // last step.
  for (const int failing : {-1, 0, 25, 59}) {
    IconPlan plan;
    Recorder recorder;
    recorder.add_steps(plan, 60, failing);
    const auto done = plan.run();
    if (failing < 0) {
      EXPECT_TRUE(done);
      EXPECT_EQ(recorder.seen, expected_seen(60));
    } else {
      EXPECT_EQ(done.error(), "step " + std::to_string(failing) + " failed");
      EXPECT_EQ(recorder.seen, expected_seen(failing + 1));
    }
  }
}

TEST(IconPlanConcurrency, APartsExceptionIsThrownWhenItsStepsTurnComes) {
  IconPlan plan;
  Recorder recorder;
  recorder.add_steps(plan, 10, -1);
  plan.add({[]() -> MadePart { throw std::bad_alloc(); }},
           [](std::vector<MadePart>&) -> std::expected<void, std::string> {
             ADD_FAILURE() << "the step of a part that threw does not run";
             return {};
           });
  // These steps would log 0 to 9 a second time, so a log of ten entries shows that none of them
  // ran.
  recorder.add_steps(plan, 10, -1);
  EXPECT_THROW((void)plan.run(), std::bad_alloc);
  EXPECT_EQ(recorder.seen, expected_seen(10));
}

}  // namespace
}  // namespace ks
