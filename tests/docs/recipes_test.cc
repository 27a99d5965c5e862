// The README's recipes, as the README holds them when the test runs: each block marked
// "<!-- recipe: NAME -->" is taken apart the way its consumer (GitHub Actions, GitLab CI,
// cron, systemd, the shell) reads it, and its shell commands are run with the real binary
// against a server on 127.0.0.1. Each must deliver the message it promises, keep the
// webhook URL's secret part out of everything it prints, and (in CI) keep a failed
// delivery from failing the job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/slack_receiver.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kSecret = "s3cr3tPart";
const std::string kNotSent = "Slack notification not sent (status 1)\n";

// The lines of the fenced block that follows the marker of `name`; empty when the README
// has no such recipe.
Lines recipe(const std::string& name) {
  std::istringstream readme(support::ReadFile(HOOKCAST_SOURCE_DIR "/README.md"));
  const std::string marker = "<!-- recipe: " + name + " -->";
  std::string line;
  while (std::getline(readme, line) && line != marker) {
  }
  Lines block;
  if (!std::getline(readme, line) || line.rfind("```", 0) != 0)
    return block;
  while (std::getline(readme, line) && line.rfind("```", 0) != 0)
    block.push_back(line);
  return block;
}

size_t indentation(const std::string& line) {
  return line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                          : line.find_first_not_of(' ');
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& l : lines)
    text += l + "\n";
  return text;
}

// The script of a GitHub Actions step: the block scalar after "run: |".
std::string actionsScript(const Lines& yaml) {
  Lines script;
  size_t key = std::string::npos;
  for (const std::string& line : yaml) {
    if (key == std::string::npos) {
      if (std::regex_match(line, std::regex(R"( *run: \|)")))
        key = indentation(line);
      continue;
    }
    if (!line.empty() && indentation(line) <= key)
      break;
    script.push_back(line);
  }
  const size_t strip = script.empty() ? 0 : indentation(script.front());
  for (std::string& line : script)
    line = line.size() > strip ? line.substr(strip) : "";
  return joined(script);
}

// The commands of a GitLab CI job: the items of its "script:" list, each a plain scalar.
std::string gitlabScript(const Lines& yaml) {
  Lines script;
  bool inScript = false;
  for (const std::string& line : yaml) {
    std::smatch m;
    if (std::regex_match(line, std::regex(R"( *script:)"))) {
      inScript = true;
    } else if (inScript && std::regex_match(line, m, std::regex(R"( +- (.*))"))) {
      // A plain scalar ends at ": " or " #"; the command must hold neither.
      EXPECT_EQ(m[1].str().find(": "), std::string::npos) << "not a plain YAML scalar: " << line;
      EXPECT_EQ(m[1].str().find(" #"), std::string::npos) << "not a plain YAML scalar: " << line;
      script.push_back(m[1].str());
    } else if (inScript) {
      break;
    }
  }
  return joined(script);
}

// "Key=Value" lines of a systemd unit or environment file, in order.
std::vector<std::pair<std::string, std::string>> settings(const Lines& lines) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(([A-Za-z_][A-Za-z0-9_]*)=(.*))")))
      found.emplace_back(m[1].str(), m[2].str());
  }
  return found;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A command line of a unit as systemd passes it on: "%H" is the host name, "%%" a "%",
// "$$" a "$". Its words are quoted as the shell quotes them, so the shell runs it.
std::string systemdCommand(std::string value, const std::map<std::string, std::string>& paths) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if ((value[i] == '%' || value[i] == '$') && i + 1 < value.size() && value[i + 1] == value[i]) {
      out += value[i++];
    } else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == 'H') {
      out += host;
      ++i;
    } else {
      out += value[i];
    }
  }
  for (const auto& [from, to] : paths)
    out = replaceAll(out, from, to);
  return out;
}

std::string hostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

std::string titled(const std::string& title, const std::string& text) {
  return R"({"text":")" + title + "\\n" + text +
         R"(","blocks":[{"type":"section","text":{"type":"mrkdwn","text":"*)" + title +
         R"(*"}},{"type":"section","text":{"type":"mrkdwn","text":")" + text + R"("}}]})";
}

class Recipe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.Problem(), "");
    server_.On(path_, support::SlackWebhook);
    server_.On(failing_, support::Answer(500, "no"));
    ASSERT_FALSE(home_.Path().empty());
    bin_ = home_.File("bin");
    ASSERT_EQ(::mkdir(bin_.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(HOOKCAST_BINARY, (bin_ + "/hookcast").c_str()), 0);
    stub("nightly-backup", "exit 0");
  }

  // A command on the PATH of the recipes.
  std::string stub(const std::string& name, const std::string& body) {
    const std::string path = bin_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Runs `script` with `shell` (such as {"sh", "-c"}) in a clean environment holding HOME,
  // PATH (this test's commands first) and `env`.
  support::ChildResult run(const std::vector<std::string>& shell, const std::string& script,
                           const std::vector<std::string>& env, const std::string& path = "",
                           const std::string& input = "") {
    support::Invocation invocation;
    invocation.program = "/bin/sh";
    invocation.args = {"-c", "exec \"$@\"", "sh"};
    invocation.args.insert(invocation.args.end(), shell.begin(), shell.end());
    invocation.args.push_back(script);
    invocation.env = support::QuietEnvironment();
    invocation.env.push_back("HOME=" + home_.Path());
    invocation.env.push_back("PATH=" + bin_ + ":" +
                             (path.empty() ? std::string(HOOKCAST_TOOL_PATH) : path));
    invocation.env.insert(invocation.env.end(), env.begin(), env.end());
    invocation.input = input;
    support::ChildResult result = support::RunChild(invocation);
    EXPECT_EQ(result.failure, "");
    EXPECT_FALSE(result.killed) << "the recipe ran out of time";
    EXPECT_EQ(result.out.find(kSecret), std::string::npos) << "the recipe shows the URL";
    EXPECT_EQ(result.err.find(kSecret), std::string::npos) << "the recipe shows the URL";
    return result;
  }

  // The body of the one request that arrived since `before` requests.
  std::string delivered(size_t before) {
    const std::vector<std::string> bodies = server_.Bodies();
    EXPECT_EQ(bodies.size(), before + 1) << "requests since the recipe started";
    return bodies.size() == before + 1 ? bodies.back() : "";
  }

  support::TestServer server_;
  const std::string path_ = "/services/T0/B0/" + kSecret;
  const std::string failing_ = "/services/T0/B1/" + kSecret;
  const std::string url_ = server_.URL(path_);
  support::TempDir home_;
  std::string bin_;
};

TEST_F(Recipe, CIStepsDeliverAndNeverFailTheJob) {
  struct Case {
    std::string name;
    std::vector<std::string> shell;  // how the CI system runs the commands
    std::string script;
    std::vector<std::string> env;
    std::string body;
  };
  const Case cases[] = {
      {"github-actions",
       {"bash", "-e", "-c"},  // a run step's default shell
       actionsScript(recipe("github-actions")),
       {"GITHUB_REPOSITORY=team/app", "GITHUB_WORKFLOW=CI", "JOB_STATUS=failure",
        "GITHUB_RUN_NUMBER=41", "GITHUB_REF_NAME=main", "GITHUB_SERVER_URL=https://github.com",
        "GITHUB_RUN_ID=9001"},
       titled("team/app CI: failure",
              "run 41 on main: https://github.com/team/app/actions/runs/9001")},
      {"gitlab-ci",
       {"bash", "-e", "-o", "pipefail", "-c"},  // as the runner's shell runs a script
       gitlabScript(recipe("gitlab-ci")),
       {"CI_PROJECT_PATH=team/app", "CI_PIPELINE_ID=77",
        "CI_PIPELINE_URL=https://gitlab.com/team/app/-/pipelines/77", "CI_COMMIT_REF_NAME=main",
        "CI_COMMIT_SHORT_SHA=1a2b3c4d"},
       titled("team/app pipeline 77 failed",
              "https://gitlab.com/team/app/-/pipelines/77 on main at 1a2b3c4d")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.script, "") << "no commands found in the README's recipe";

    std::vector<std::string> env = c.env;
    env.push_back("SLACK_WEBHOOK_URL=" + url_);
    size_t before = server_.Requests().size();
    support::ChildResult result = run(c.shell, c.script, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(delivered(before), c.body);

    env = c.env;
    env.push_back("SLACK_WEBHOOK_URL=" + server_.URL(failing_));
    before = server_.Requests().size();
    result = run(c.shell, c.script, env);
    EXPECT_EQ(result.status, 0) << "a failed notification fails the job";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "send failed: slack webhook failed: status=500 body=no\n" + kNotSent);
    EXPECT_EQ(delivered(before), c.body);
  }
}

TEST_F(Recipe, CronJobReadsTheURLFileAndPrintsNothingOnSuccess) {
  const Lines crontab = recipe("crontab");
  std::string path;
  std::string command;
  for (const std::string& line : crontab) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(PATH=(.*))")))
      path = m[1].str();
    else if (std::regex_match(line, m, std::regex(R"(\s*(\S+\s+){5}(.*))")))
      command = m[2].str();
  }
  ASSERT_NE(path, "") << "the crontab sets no PATH";
  ASSERT_NE(command, "") << "no job line in the crontab";
  EXPECT_EQ(command.find('%'), std::string::npos) << "cron turns % into a line break";

  // The URL file, written as the recipe writes it.
  const std::string write = joined(recipe("url-file"));
  ASSERT_NE(write, "");
  support::ChildResult result = run({"sh", "-c"}, write, {}, "", url_ + "\n");
  EXPECT_EQ(result.status, 0);
  struct stat file = {};
  ASSERT_EQ(::stat(home_.File(".config/hookcast/webhook-url").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);

  // cron runs the job with sh, the crontab's PATH and the owner's HOME.
  const size_t before = server_.Requests().size();
  result = run({"sh", "-c"}, command, {}, path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "") << "cron would mail this";
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(delivered(before), titled("Nightly backup", "finished on " + hostName()));

  // A failed job sends nothing and is left to cron's mail.
  stub("nightly-backup", "echo 'disk full' >&2; exit 1");
  result = run({"sh", "-c"}, command, {}, path);
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.err, "disk full\n");
  EXPECT_EQ(server_.Requests().size(), before + 1);
}

TEST_F(Recipe, SystemdServicesTakeTheURLFromTheirFiles) {
  const std::string backup = stub("nightly-backup", "exit 0");
  const std::map<std::string, std::string> paths = {{"/usr/bin/hookcast", HOOKCAST_BINARY},
                                                    {"/usr/local/bin/nightly-backup", backup}};
  const std::string body = titled("Nightly backup", "finished on " + hostName());

  // EnvironmentFile=: the file's variables, then ExecStart= and, after its success,
  // ExecStartPost=.
  {
    SCOPED_TRACE("EnvironmentFile=");
    const auto file = settings(recipe("systemd-environment-file"));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].first, "SLACK_WEBHOOK_URL");
    std::vector<std::string> env = {file[0].first + "=" + url_};
    std::string environmentFile;
    Lines commands;
    for (const auto& [key, value] : settings(recipe("systemd-environment-service"))) {
      if (key == "EnvironmentFile")
        environmentFile = value;
      else if (key == "ExecStart" || key == "ExecStartPost")
        commands.push_back(systemdCommand(value, paths));
    }
    EXPECT_EQ(environmentFile, "/etc/hookcast/webhook.env");
    ASSERT_EQ(commands.size(), 2u);
    const size_t before = server_.Requests().size();
    for (const std::string& command : commands) {
      const support::ChildResult result = run({"sh", "-c"}, command, env);
      ASSERT_EQ(result.status, 0) << command;
    }
    EXPECT_EQ(delivered(before), body);
  }

  // LoadCredential=: the file in $CREDENTIALS_DIRECTORY under the credential's name, and
  // nothing of the URL in the service's environment.
  {
    SCOPED_TRACE("LoadCredential=");
    std::string credential;
    std::string command;
    for (const auto& [key, value] : settings(recipe("systemd-credential-service"))) {
      if (key == "LoadCredential")
        credential = value.substr(0, value.find(':'));
      else if (key == "ExecStart")
        command = systemdCommand(value, paths);
    }
    ASSERT_NE(credential, "");
    ASSERT_NE(command, "");
    const std::string dir = home_.File("credentials");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/" + credential) << url_ << "\n";
    const size_t before = server_.Requests().size();
    const support::ChildResult result =
        run({"sh", "-c"}, command, {"CREDENTIALS_DIRECTORY=" + dir});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(delivered(before), body);
  }
}

// The setup writes the URL file as root would, in a root where /etc/hookcast does not exist
// yet: the folder is made private and the file, from standard input, too.
TEST_F(Recipe, SystemdSetupMakesAPrivateFolderAndFile) {
  const std::string root = home_.File("root");
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/etc").c_str(), 0755), 0);
  const std::string setup =
      replaceAll(joined(recipe("systemd-environment-setup")), "/etc/", root + "/etc/");
  ASSERT_NE(setup, "");
  const auto file = settings(recipe("systemd-environment-file"));
  ASSERT_EQ(file.size(), 1u);
  const std::string line = file[0].first + "=" + url_ + "\n";

  const support::ChildResult result = run({"sh", "-e", "-c"}, setup, {}, "", line);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  struct stat folder {};
  struct stat written {};
  ASSERT_EQ(::stat((root + "/etc/hookcast").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((root + "/etc/hookcast/webhook.env").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0600u);
  EXPECT_EQ(support::ReadFile(root + "/etc/hookcast/webhook.env"), line);
}

// Colour codes of a terminal-minded tool are gone before the text is sent.
// The pipeline's status is the build's: a failed build still fails the step.
TEST_F(Recipe, ColourCodesAreStrippedFromPipedOutput) {
  const std::string command = joined(recipe("strip-colours"));
  ASSERT_NE(command, "");
  for (const int build : {0, 2}) {
    SCOPED_TRACE(build);
    stub("make",
         "printf '\\033[1;32mPASS\\033[0m one\\n\\033[31;1mFAIL\\033[m two \\033[2K\\n' >&2\n"
         "exit " +
             std::to_string(build));
    const size_t before = server_.Requests().size();
    const support::ChildResult result = run({"bash", "-c"}, command, {"SLACK_WEBHOOK_URL=" + url_});
    EXPECT_EQ(result.status, build) << result.err;
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(delivered(before), titled("make test", "PASS one\\nFAIL two"));
  }
}

TEST_F(Recipe, EscapedLogLinesShowMarkupAsText) {
  const std::string log =
      home_.Write("app.log", "old line\n<!channel> deploy & <@U012AB3CD> *done*\n");
  const std::string command = replaceAll(joined(recipe("escape")), "/var/log/app.log", log);
  ASSERT_NE(command, "");
  const size_t before = server_.Requests().size();
  const support::ChildResult result = run({"sh", "-c"}, command, {"SLACK_WEBHOOK_URL=" + url_});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "ok\n");
  // On the wire "&", "<" and ">" are JSON escapes; Slack reads &amp;, &lt; and &gt;.
  EXPECT_EQ(delivered(before), titled("app.log",
                                      "old line\\n\\u0026lt;!channel\\u0026gt; deploy \\u0026amp; "
                                      "\\u0026lt;@U012AB3CD\\u0026gt; *done*"));
}

TEST_F(Recipe, UninstallingRemovesEveryInstalledFile) {
  const std::string install = "cmake --install build/default --prefix ~/.local";
  ASSERT_NE(support::ReadFile(HOOKCAST_SOURCE_DIR "/README.md").find(install), std::string::npos)
      << "the README installs otherwise";
  const std::string uninstall = joined(recipe("uninstall"));
  ASSERT_NE(uninstall, "");
  // Both with this test's build folder in place of build/default.
  const std::string installHere = replaceAll(install, "build/default", HOOKCAST_BUILD_DIR);
  const std::string uninstallHere = replaceAll(uninstall, "build/default", HOOKCAST_BUILD_DIR);
  const std::string files = "find ~/.local ! -type d";

  support::ChildResult result = run(
      {"sh", "-c"},
      installHere + " >/dev/null && ~/.local/bin/hookcast --version >/dev/null && " + files, {});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("/.local/bin/hookcast\n"), std::string::npos) << result.out;

  result = run({"sh", "-c"}, uninstallHere + files, {});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "") << "left after uninstalling";
}

}  // namespace
