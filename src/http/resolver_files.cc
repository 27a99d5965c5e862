#include "http/resolver_files.h"

#include <string>

#ifdef HOOKCAST_CURL_USES_ARES
#include "http/bounded_read.h"
#include "io/environment.h"
#endif

namespace http {

error::Status checkResolverFiles() {
#ifdef HOOKCAST_CURL_USES_ARES
  const std::optional<std::string> hosts = io::ProcessEnv("CARES_HOSTS");
  const std::string paths[] = {"/etc/resolv.conf", "/etc/nsswitch.conf", "/etc/host.conf",
                               "/etc/svc.conf", hosts ? *hosts : "/etc/hosts"};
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
#endif
  return error::Status::Ok();
}

}  // namespace http
