/*
 * Lowers the process's own file size limit to 4096 bytes, downloads a 1 MiB file, and checks that
 * the failed write is reported with its reason and leaves nothing at the destination.
 */
#include "setup/downloads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "install_fixture.h"
#include "util/files.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class DownloadToFullDisk : public test::InstallFixture {};

// A file size limit stands in for a full disk: the write fails the same way.
TEST_F(DownloadToFullDisk, WriteFailureSaysWhyAndLeavesNoFile) {
  SetupHome::write(mirror_root() / "file.bin", std::string(1 << 20, 'z'));
  auto task = context();
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ kills the process at the limit; ignored, it lets the write fail with EFBIG.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto outcome = download_file(task, mirror_->base_url() + "/file.bin", home_.path() / "file.bin");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and handler are restored before the first ASSERT, which may return early.
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("保存下载文件失败: ")) << outcome.error();
  EXPECT_FALSE(fs::exists(home_.path() / "file.bin"));
}

}  // namespace
}  // namespace ks
