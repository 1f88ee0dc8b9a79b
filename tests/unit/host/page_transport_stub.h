#pragma once
// A page channel whose transport the test turns by hand: wakes are counted,
// batches are kept (parsed) instead of reaching a page.
#include <atomic>
#include <string>
#include <vector>

#include "core/page_channel.h"
#include "util/json.h"

namespace ks::test {

class PageStub {
 public:
  PageStub()
      : channel_({.wake = [this] { ++wakes; }, .send = [this](std::string batch) { batches.push_back(batch); }}) {}

  host::PageChannel& channel() { return channel_; }

  // Drains as the window's loop would and returns every item the page got.
  std::vector<Json> deliver() {
    channel_.drain();
    std::vector<Json> items;
    for (const auto& batch : batches) {
      Json parsed = parse_json(batch).value();
      for (Json& item : parsed) items.push_back(std::move(item));
    }
    batches.clear();
    channel_.batch_done();
    return items;
  }

  std::atomic<int> wakes{0};
  std::vector<std::string> batches;

 private:
  host::PageChannel channel_;
};

}  // namespace ks::test
