#include "icons/icon_plan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace ks {
namespace {

// Makes the parts of a plan in order on worker threads (on the thread that
// takes them when none can be started). Destroying it drops the parts not
// yet begun and waits for those being made.
class PartMaker {
 public:
  explicit PartMaker(const std::vector<IconPlan::Make>& makes) : makes_(makes), made_(makes.size()) {
    const std::size_t workers = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), makes.size());
    for (std::size_t i = 0; i < workers; ++i) {
      try {
        workers_.emplace_back([this] {
          while (make_next()) {
          }
        });
      } catch (const std::system_error&) {
        break;  // the parts are made by the others, or by the taking thread when there are none
      }
    }
  }

  ~PartMaker() {
    stopped_ = true;
    workers_.clear();
  }

  PartMaker(const PartMaker&) = delete;
  PartMaker& operator=(const PartMaker&) = delete;

  // Part `index`, once made; made here when no worker could be started.
  MadePart take(std::size_t index) {
    if (workers_.empty()) {
      while (!is_made(index)) make_next();
    }
    std::unique_lock lock(mutex_);
    made_one_.wait(lock, [&] { return made_[index].has_value(); });
    Made made = std::move(*made_[index]);
    if (made.failure) std::rethrow_exception(made.failure);
    return std::move(made.part);
  }

 private:
  struct Made {
    MadePart part;
    std::exception_ptr failure;
  };

  bool is_made(std::size_t index) {
    std::lock_guard lock(mutex_);
    return made_[index].has_value();
  }

  // Makes the first part not yet begun; false when none is left or the maker stopped.
  bool make_next() {
    if (stopped_) return false;
    const std::size_t index = next_++;
    if (index >= makes_.size()) return false;
    Made made;
    try {
      made.part = makes_[index]();
    } catch (...) {
      made.failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      made_[index] = std::move(made);
    }
    made_one_.notify_all();
    return true;
  }

  const std::vector<IconPlan::Make>& makes_;
  std::atomic<std::size_t> next_ = 0;
  std::atomic<bool> stopped_ = false;
  std::mutex mutex_;
  std::condition_variable made_one_;
  std::vector<std::optional<Made>> made_;
  std::vector<std::jthread> workers_;  // last: joined before the rest is destroyed
};

}  // namespace

void IconPlan::add(std::vector<Make> parts, Write write) {
  steps_.push_back({parts_.size(), parts.size(), std::move(write)});
  for (Make& part : parts) parts_.push_back(std::move(part));
}

std::expected<void, std::string> IconPlan::run() {
  PartMaker maker(parts_);
  for (const Step& step : steps_) {
    std::vector<MadePart> parts;
    parts.reserve(step.part_count);
    for (std::size_t i = 0; i < step.part_count; ++i) parts.push_back(maker.take(step.first_part + i));
    if (auto done = step.write(parts); !done) return done;
  }
  return {};
}

}  // namespace ks
