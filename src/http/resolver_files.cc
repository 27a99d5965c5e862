#include "http/resolver_files.h"

#include <string>

#ifdef HOOKCAST_CURL_USES_ARES
#include <array>

#include "http/bounded_read.h"
#include "io/environment.h"
#endif

namespace http {

#ifdef HOOKCAST_CURL_USES_ARES
error::Status checkResolverFiles() {
  static constexpr std::array<const char*, 4> kFiles = {"/etc/resolv.conf", "/etc/nsswitch.conf",
                                                        "/etc/host.conf", "/etc/svc.conf"};
  const std::optional<std::string> hosts = io::ProcessEnv("CARES_HOSTS");
  std::array<std::string, kFiles.size() + 1> paths;
  for (std::size_t i = 0; i < kFiles.size(); ++i)
    paths[i] = kFiles[i];
  paths.back() = hosts ? *hosts : "/etc/hosts";
  // c-ares reads what it can and passes over what is missing; only a file that would block
  // it, or that it would read without end (a device), is refused. It opens them a moment
  // later itself: a pipe put in place of one in between is not seen.
  for (const std::string& path : paths) {
    bool missing = false;
    error::Expected<boundedFile> file =
        boundedFile::open(path, "the name lookup's configuration", &missing);
    if (!missing && !file.ok())
      return file.failure();
    if (file.ok() && file.value().isPipe())
      return error::Error{"the name lookup's configuration (" + path + ") is not a regular file"};
  }
  return error::Status::Ok();
}
#else
error::Status checkResolverFiles() {
  return error::Status::Ok();
}
#endif

}  // namespace http
