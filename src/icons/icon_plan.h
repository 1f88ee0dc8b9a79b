#pragma once
// IconPlan: the work of an icon set as steps run in order, whose files are
// made ahead. The parts of every step (resized, masked and encoded images)
// are made side by side, in the order added, on up to one thread per
// processor core, while the calling thread runs the steps in order as their
// parts are ready, so that writing files overlaps making the next ones (it
// makes the parts itself only when no thread can be started). The first
// step that fails ends the run: the steps before it have done their work,
// none after it runs, and parts not yet begun are never made.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace ks {

// A made part: a file's bytes or a piece of them, or the message why not.
using MadePart = std::expected<std::string, std::string>;

class IconPlan {
 public:
  // Makes a part; called on any thread, so it may only read shared data.
  using Make = std::function<MadePart()>;
  // Runs a step with its parts, in the order they were given.
  using Write = std::function<std::expected<void, std::string>(std::vector<MadePart>& parts)>;

  void add(std::vector<Make> parts, Write write);
  // A step without parts (a folder's clean-up, a text file).
  void add(Write write) { add({}, std::move(write)); }

  // Runs every step once; the first failure's message. An exception thrown
  // by a part is thrown here, when its step's turn comes.
  std::expected<void, std::string> run();

 private:
  struct Step {
    std::size_t first_part, part_count;
    Write write;
  };
  std::vector<Make> parts_;
  std::vector<Step> steps_;
};

}  // namespace ks
