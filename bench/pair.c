/* Times two commands in turn, A B A B ..., as whole processes: each run's wall time from
 * just before it is started to just after it is reaped, and its peak resident size as the
 * kernel accounts it. Taking the ratio pair by pair keeps it meaningful while the speed of
 * a shared machine drifts, which timing each command in a block of its own (hyperfine)
 * does not.
 *
 *   pair RUNS WARMUP A... --vs B...
 *
 * A and B are each [NAME=VALUE | <FILE ...] PROGRAM [ARG ...]: the environment's
 * variables set for that command alone, its standard input read from FILE (else
 * /dev/null), its output thrown away, and PROGRAM found on PATH; no shell. After WARMUP
 * pairs that are not counted, RUNS pairs are; one line is printed, of medians over them:
 *
 *   A_MS B_MS RATIO RATIO_MIN RATIO_MAX DIFF_MS A_KIB B_KIB FAILED
 *
 * RATIO is the median of A/B pair by pair (its least and greatest beside it), DIFF_MS the
 * median of A-B, the sizes in KiB and FAILED the number of runs that did not exit 0. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

struct command {
  char** argv;
  char** envp;
  const char* input;
};

/* Whether `word` is NAME=VALUE, NAME being a variable's name. */
static int is_assignment(const char* word) {
  const char* p = word;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
         *p == '_')
    ++p;
  return p != word && *p == '=';
}

/* Splits words into a command; 0 when no program is named. */
static int make_command(char** words, int count, struct command* c) {
  c->input = "/dev/null";
  char* sets[64];
  int set_count = 0;
  int i = 0;
  for (; i < count; ++i) {
    if (words[i][0] == '<')
      c->input = words[i] + 1;
    else if (is_assignment(words[i]) && set_count < 64)
      sets[set_count++] = words[i];
    else if (is_assignment(words[i]))
      return 0; /* more variables than any command here sets */
    else
      break;
  }
  if (i >= count)
    return 0;
  c->argv = calloc((size_t)(count - i + 1), sizeof(char*));
  size_t inherited = 0;
  while (environ[inherited] != NULL)
    ++inherited;
  c->envp = calloc(inherited + (size_t)set_count + 1, sizeof(char*));
  if (c->argv == NULL || c->envp == NULL)
    return 0;
  memcpy(c->argv, words + i, (size_t)(count - i) * sizeof(char*));
  /* The variables set here replace those of the same name. */
  size_t n = 0;
  for (size_t e = 0; e < inherited; ++e) {
    int replaced = 0;
    for (int s = 0; s < set_count && !replaced; ++s) {
      size_t name = (size_t)(strchr(sets[s], '=') - sets[s]) + 1;
      replaced = strncmp(environ[e], sets[s], name) == 0;
    }
    if (!replaced)
      c->envp[n++] = environ[e];
  }
  for (int s = 0; s < set_count; ++s)
    c->envp[n++] = sets[s];
  return 1;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* One run of `c`: its wall time in ms and peak size in KiB; 0 when it could not be
 * started, -1 when it did not exit 0. */
static int run(const struct command* c, double* ms, long* kib) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, c->input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  double start = now_ms();
  int spawned = posix_spawnp(&pid, c->argv[0], &files, NULL, c->argv, c->envp);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0)
    return 0;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid)
    return 0;
  *ms = now_ms() - start;
  *kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : -1;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a;
  double y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The median of `n` values, which it sorts. */
static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, by_value);
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
  int vs = 0;
  for (int i = 3; i < argc && vs == 0; ++i) {
    if (strcmp(argv[i], "--vs") == 0)
      vs = i;
  }
  int runs = argc > 2 ? atoi(argv[1]) : 0;
  int warmup = argc > 2 ? atoi(argv[2]) : -1;
  struct command a, b;
  if (runs < 1 || warmup < 0 || vs == 0 || !make_command(argv + 3, vs - 3, &a) ||
      !make_command(argv + vs + 1, argc - vs - 1, &b)) {
    fputs(
        "usage: pair RUNS WARMUP [NAME=VALUE ...] [<FILE] PROGRAM [ARG ...] --vs "
        "[NAME=VALUE ...] [<FILE] PROGRAM [ARG ...]\n",
        stderr);
    return 2;
  }
  double* v = calloc((size_t)runs * 6, sizeof(double));
  if (v == NULL)
    return 1;
  double *a_ms = v, *b_ms = v + runs, *ratio = v + 2 * runs, *diff = v + 3 * runs;
  double *a_kib = v + 4 * runs, *b_kib = v + 5 * runs;
  int failed = 0;
  for (int i = -warmup; i < runs; ++i) {
    double ms[2];
    long kib[2];
    int ra = run(&a, &ms[0], &kib[0]);
    int rb = run(&b, &ms[1], &kib[1]);
    if (ra == 0 || rb == 0) {
      fprintf(stderr, "pair: cannot start %s\n", ra == 0 ? a.argv[0] : b.argv[0]);
      return 2;
    }
    if (i < 0)
      continue;
    failed += (ra < 0) + (rb < 0);
    a_ms[i] = ms[0];
    b_ms[i] = ms[1];
    ratio[i] = ms[0] / ms[1];
    diff[i] = ms[0] - ms[1];
    a_kib[i] = (double)kib[0];
    b_kib[i] = (double)kib[1];
  }
  double lowest = ratio[0], highest = ratio[0];
  for (int i = 1; i < runs; ++i) {
    lowest = ratio[i] < lowest ? ratio[i] : lowest;
    highest = ratio[i] > highest ? ratio[i] : highest;
  }
  printf("%.3f %.3f %.4f %.4f %.4f %.3f %.0f %.0f %d\n", median(a_ms, runs), median(b_ms, runs),
         median(ratio, runs), lowest, highest, median(diff, runs), median(a_kib, runs),
         median(b_kib, runs), failed);
  free(v);
  return 0;
}
