// The iOS target of a whole build, through start_build, on the local SSH
// server standing in for the Mac.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "build_fixture.h"
#include "process/long_task.h"
#include "remote/ssh_key.h"
#include "settings/settings.h"
#include "support/mac_server.h"
#include "support/waits.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class IpaBuild : public BuildFixture {
 protected:
  IpaBuild() {
    refresh_tool_path();  // the ssh and scp wrappers are first on PATH now
    const auto key = remote_public_key();
    EXPECT_TRUE(key) << key.error();
    mac_.authorize(key.value_or(""));
    EXPECT_TRUE(update_settings([&](Settings& settings) {
      settings.remote = {"127.0.0.1", mac_.user(), mac_.port()};
    }));
  }

  SshClient client_;
  MacServer mac_;
};

TEST_F(IpaBuild, TheMacsPackageLandsInTheRunFolderUnderTheRunsName) {
  build(request({"ipa"}));
  const Json d = done();
  ASSERT_EQ(d["artifacts"].size(), 1u) << d.dump() << "\n" << mac_.log();
  const fs::path ipa = d["artifacts"][0]["path"].get<std::string>();
  EXPECT_EQ(ipa.parent_path(), fs::path(d["outputDir"].get<std::string>()));
  EXPECT_EQ(ipa.filename(), "current_app_1.0.0_1.ipa");
  EXPECT_EQ(d["artifacts"][0]["target"], "ipa");
  EXPECT_EQ(tasks("ipa").back()["status"], "success");
  EXPECT_GT(fs::file_size(ipa), 0u);
}

// A cancel while the probe waits on a Mac that greeted and fell silent ends
// the build at once, with the switched addresses put back.
TEST_F(IpaBuild, ACancelDuringAStalledProbeEndsTheBuild) {
  StalledSshPeer silent;
  ASSERT_TRUE(update_settings([&](Settings& settings) { settings.remote.port = silent.port(); }));
  BuildRequest r = request({"ipa"});
  r.endpointChanges = {{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"}};
  r.restoreEndpoints = true;
  const auto began = std::chrono::steady_clock::now();
  start(r);
  EXPECT_TRUE(test::eventually([&] { return silent.accepted() > 0; })) << "no connection came";
  cancel_long_task(*state_);
  wait_for_end();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));  // the keep-alive limit is 45 s
  EXPECT_EQ(done()["cancelled"], true);
  EXPECT_EQ(tasks("ipa").back()["status"], "skipped");
  EXPECT_EQ(project_.read("lib/env.dart"), kEnvDart);
}

}  // namespace
}  // namespace ks::test
