// The byte streams that the run sequence reads from and writes to.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace io
