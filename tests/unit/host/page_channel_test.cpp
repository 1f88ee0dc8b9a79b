/*
 * Checks how posted items are gathered into JSON arrays and handed to a page one batch at a time.
 * post() queues an item and wakes the page's side, drain() sends what is waiting, and batch_done()
 * frees the way for the next batch. The stub records wakes and batches, so a test can play each
 * turn by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "page_transport_stub.h"

namespace ks::host {
namespace {

TEST(PageChannel, ItemsPostedBeforeATurnGoInOneBatchWithOneWake) {
  test::PageStub page;
  page.channel().post(R"({"event":"a"})");
  page.channel().post(R"({"event":"b"})");
  EXPECT_EQ(page.wakes, 1);
  page.channel().drain();
  ASSERT_EQ(page.batches.size(), 1u);
  EXPECT_EQ(page.batches[0], R"([{"event":"a"},{"event":"b"}])");
}

TEST(PageChannel, ABatchInThePageHoldsTheNextUntilItIsTaken) {
  test::PageStub page;
  page.channel().post("1");
  page.channel().drain();
  page.channel().post("2");
  page.channel().post("3");
  page.channel().drain();  // the page still works on [1]
  ASSERT_EQ(page.batches.size(), 1u);
  const int wakes_before = page.wakes;
  // Items 2 and 3 are already waiting, so this call itself has to cause a wake; without a further
  // post nothing else would start the next drain.
  page.channel().batch_done();
  EXPECT_EQ(page.wakes, wakes_before + 1);
  page.channel().drain();
  ASSERT_EQ(page.batches.size(), 2u);
  EXPECT_EQ(page.batches[1], "[2,3]");
}

TEST(PageChannel, AFloodIsCutIntoBatchesOfAboutAMegabyteInOrder) {
  test::PageStub page;
  // With its quotes an item has 100,002 bytes. Ten of them with commas and brackets make 1,000,031
  // bytes, below the limit of 1,048,576, and an eleventh would pass it, so 25 items need at least
  // three batches.
  const std::string item = "\"" + std::string(100'000, 'x') + "\"";
  for (int index = 0; index < 25; ++index) page.channel().post(item);
  std::size_t items = 0;
  while (true) {
    page.channel().drain();
    if (page.batches.empty()) break;
    EXPECT_LE(page.batches.back().size(), std::size_t{1} << 20);
    items += parse_json(page.batches.back()).value().size();
    // Cleared each round, so that an empty list after drain() means nothing was left to send.
    page.batches.clear();
    page.channel().batch_done();
  }
  EXPECT_EQ(items, 25u);
}

TEST(PageChannel, EachThreadsItemsArriveInTheirOrder) {
  test::PageStub page;
  constexpr int kThreads = 4;
  constexpr int kItems = 500;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&page, thread] {
      for (int index = 0; index < kItems; ++index) page.channel().post(to_compact_json(Json{thread, index}));
    });
  }
  // Delivered while the threads post; a lost item ends the wait, not the run.
  std::vector<Json> items;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (items.size() < kThreads * kItems && std::chrono::steady_clock::now() < give_up) {
    for (Json& item : page.deliver()) items.push_back(std::move(item));
  }
  // Must come before the assertion: leaving the test with threads not yet joined would end the
  // whole program.
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(items.size(), std::size_t{kThreads * kItems});
  std::vector<int> next(kThreads, 0);
  // Holds the index expected next from each thread, so a gap, a repeat or a swap within one thread
  // fails, while threads may mix freely.
  for (const Json& item : items) EXPECT_EQ(item[1].get<int>(), next[item[0].get<int>()]++);
}

}  // namespace
}  // namespace ks::host
