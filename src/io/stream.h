// The byte streams that the run sequence reads from and writes to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace io {

// Where output goes. Each Write hands its bytes on at once, in one piece; failures are
// dropped, since nothing can be reported about a stream that cannot be written.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Where input comes from. Memory running out throws std::bad_alloc.
class Input {
 public:
  virtual ~Input() = default;
  // Reads everything up to the end. What was read before a failure is dropped.
  virtual error::Expected<std::string> ReadAll() = 0;
  // The file descriptor behind the stream, or -1 when there is none.
  virtual int Descriptor() const { return -1; }
};

// An open file descriptor, not owned.
class FdOutput final : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

class FdInput final : public Input {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  error::Expected<std::string> ReadAll() override;
  int Descriptor() const override { return fd_; }

 private:
  int fd_;
};

// In-memory streams, for driving the run sequence without a process.
class StringOutput final : public Output {
 public:
  void Write(std::string_view bytes) override { data_.append(bytes); }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

class StringInput final : public Input {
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

  Output& out() { return out_; }
  Output& err() { return err_; }
  // Everything written to one of the two, in order.
  std::string Text(int stream) const;
  // Everything written to either, in order.
  std::string Merged() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  class Side final : public Output {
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

}  // namespace io
