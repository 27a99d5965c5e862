// In-memory streams, for driving the run sequence and the option parser without a process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.h"
#include "io/stream.h"

namespace support {

// An input that holds its text, or fails to be read.
class StringInput final : public io::Input {
 public:
  explicit StringInput(std::string data) : data_(std::move(data)) {}
  // An input whose reading fails with `failure`.
  static StringInput Failing(std::string failure);
  error::Expected<std::string> ReadAll() override;

 private:
  std::string data_;
  std::optional<std::string> failure_;
};

// Two outputs that share one record of every write in order, as a terminal or a file
// would see them when standard output and standard error both go to it.
class Transcript {
 public:
  struct Entry {
    int stream;  // 1 for out, 2 for err
    std::string bytes;
  };

  Transcript() : out_(this, 1), err_(this, 2) {}
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  io::Output& out() { return out_; }
  io::Output& err() { return err_; }
  // Everything written to one of the two, in order.
  std::string Text(int stream) const;
  // Everything written to either, in order.
  std::string Merged() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  class Side final : public io::Output {
   public:
    Side(Transcript* owner, int stream) : owner_(owner), stream_(stream) {}
    void Write(std::string_view bytes) override {
      owner_->entries_.push_back({stream_, std::string(bytes)});
    }

   private:
    Transcript* owner_;
    int stream_;
  };

  std::vector<Entry> entries_;
  Side out_;
  Side err_;
};

}  // namespace support
