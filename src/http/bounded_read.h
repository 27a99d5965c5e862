// Reading the files of the trust store and of OpenSSL's configuration within the time
// limit, whatever the host has put in their place.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "error/error.h"

namespace http {

// What running out of file descriptors reads, with the limit as `ulimit -n` shows it.
std::string noDescriptorsText();

// A file opened for reading without waiting on it, and what it holds.
class boundedFile {
 public:
  boundedFile() = default;
  ~boundedFile();
  boundedFile(boundedFile&& other) noexcept;
  boundedFile(const boundedFile&) = delete;
  boundedFile& operator=(const boundedFile&) = delete;

  // Opens `path` without blocking, however long a pipe's writer takes to come. A regular
  // file or a pipe (a shell's `<(...)`) is taken; anything else is refused. `what` names
  // the file in failure texts ("SSL_CERT_FILE"). `missing` is set when the file could not
  // be opened at all (it does not exist, or may not be read), which some callers pass
  // over; then the failure says why.
  static error::Expected<boundedFile> open(const std::string& path, std::string what,
                                           bool* missing = nullptr);

  // Reads all of the file, once: a pipe is waited on, and a large file read, only until
  // `deadline`. Later calls change nothing.
  error::Status readBy(std::chrono::steady_clock::time_point deadline);
  // What readBy read; empty before.
  const std::string& text() const { return text_; }
  // What readBy read, taken out of the file.
  std::string takeText() { return std::exchange(text_, std::string()); }

  // The failure of running out of time at `step` ("reading", "applying") of this file.
  error::Error ranOut(const char* step) const;

  bool isPipe() const { return pipe_; }

 private:
  // Whether a pipe that reads as empty has had a writer that has gone.
  bool writerLeft() const;
  // Waits until a pipe has something to read or the deadline is near.
  error::Status awaitWriter(std::chrono::steady_clock::time_point deadline) const;

  // Closed once the file has been read.
  int fd_ = -1;
  bool pipe_ = false;
  std::string path_;
  std::string what_;
  std::string text_;
};

}  // namespace http
