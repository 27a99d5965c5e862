#include "support/web_server.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/test_server.h"
#include "support/tool.h"

namespace support {
namespace {

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kApacheModules = "/usr/lib/apache2/modules/";
constexpr const char* kNginx = "/usr/sbin/nginx";

// Whether `id` is one of the ids of this process's user namespace, by the lines of its
// uid_map or gid_map: the first id inside, the first outside, how many.
bool mappedHere(const char* map, unsigned long id) {
  std::ifstream in(map);
  unsigned long inside = 0, outside = 0, count = 0;
  while (in >> inside >> outside >> count) {
    if (id >= inside && id - inside < count)
      return true;
  }
  return false;
}

// Whether the unprivileged user and group that the servers hand their workers to exist in
// this user namespace: not in one that maps root alone, as an emulated run's does, where
// the kernel refuses to give them anything (nginx's chown of its temporary folders fails).
bool nobodyMapped() {
  const passwd* user = getpwnam("nobody");
  const group* grp = getgrnam("nogroup");
  return user != nullptr && grp != nullptr && mappedHere("/proc/self/uid_map", user->pw_uid) &&
         mappedHere("/proc/self/gid_map", grp->gr_gid);
}

}  // namespace

WebServer::WebServer(WebServerKind kind, const std::string& directives) : kind_(kind) {
  installed_ = access(kind == WebServerKind::kApache ? kApache : kNginx, X_OK) == 0;
  if (!installed_) {
    error_ = std::string(Name()) + " is not installed";
    return;
  }
  if (dir_.Path().empty()) {
    error_ = "no temporary directory";
    return;
  }
  // The free port can be taken by someone else before the server binds it; try again then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (start(directives))
      return;
  }
  if (error_.empty())
    error_ = std::string(Name()) + " did not start: " + ReadFile(dir_.File("output.log")) +
             ReadFile(dir_.File("error.log"));
}

const char* WebServer::Name() const {
  return kind_ == WebServerKind::kApache ? "apache2" : "nginx";
}

std::string WebServer::config(const std::string& directives) const {
  const std::string dir = dir_.Path();
  const std::string port = std::to_string(port_);
  // As root, both servers hand their workers to an unprivileged user (Apache refuses to
  // serve as root); nothing of theirs reads the test's files after the start.
  const bool root = geteuid() == 0;
  if (kind_ == WebServerKind::kApache) {
    std::string modules;
    for (const char* m : {"mpm_event", "authz_core", "alias"})
      modules +=
          "LoadModule " + std::string(m) + "_module " + kApacheModules + "mod_" + m + ".so\n";
    return modules + "ServerRoot \"" + dir + "\"\nDefaultRuntimeDir \"" + dir + "\"\nPidFile \"" +
           dir + "/apache.pid\"\nErrorLog \"" + dir + "/error.log\"\nListen 127.0.0.1:" + port +
           "\nServerName 127.0.0.1\nDocumentRoot \"" + dir + "\"\n" +
           (root ? "User nobody\nGroup nogroup\n" : "") + "Timeout 10\n" + directives + "\n";
  }
  std::string temp;
  for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    temp += std::string("  ") + t + "_temp_path \"" + dir + "/" + t + "\";\n";
  // Where root has no unprivileged user to hand a worker to, nginx serves as root in one
  // process: a worker of root would still set its supplementary groups, which such a
  // namespace forbids, and root owns the temporary folders already.
  std::string user;
  if (root)
    user = nobodyMapped() ? "user nobody nogroup;\n" : "user root root;\nmaster_process off;\n";
  return user + "worker_processes 1;\ndaemon off;\npid \"" + dir + "/nginx.pid\";\nerror_log \"" +
         dir + "/error.log\";\nevents {}\nhttp {\n  access_log off;\n" + temp +
         "  server {\n    listen 127.0.0.1:" + port + ";\n    server_name localhost;\n    " +
         directives + "\n  }\n}\n";
}

bool WebServer::start(const std::string& directives) {
  port_ = FreePort();
  if (port_ == 0)
    return false;
  const std::string file = dir_.Write(Name() + std::string(".conf"), config(directives));
  if (file.empty()) {
    error_ = "cannot write the configuration";
    return true;
  }
  const std::string log = dir_.File("output.log");
  pid_ =
      kind_ == WebServerKind::kApache
          ? StartTool({kApache, "-DFOREGROUND", "-f", file}, log)
          : StartTool({kNginx, "-p", dir_.Path(), "-e", dir_.File("error.log"), "-c", file}, log);
  if (pid_ < 0) {
    error_ = std::string("cannot run ") + Name();
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Another process may have bound the port first; any other failure stays told.
      const std::string said = ReadFile(log) + ReadFile(dir_.File("error.log"));
      if (said.find("ddress already in use") != std::string::npos)
        return false;
      error_ = std::string(Name()) + " did not start: " + said;
      return true;
    }
    if (AcceptsOnLoopback(port_))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StopTool(pid_, std::chrono::seconds(2));
  pid_ = -1;
  error_ = std::string(Name()) + " did not listen within 10 seconds";
  return true;
}

WebServer::~WebServer() {
  StopTool(pid_, std::chrono::seconds(5));
}

std::string WebServer::URL(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

}  // namespace support
