/* What the floor programs share: the URL they take, the body they send and the answer's
 * status line. Each is the least a program must do to deliver the same POST as hookcast to
 * the benchmark's receiver, so the URL's host must be an IPv4 address (no name lookup) and
 * the answer is read only as far as its status line.
 *
 *   FLOOR URL BODY [CERT_DIRS]   BODY "-" reads it from standard input, whole, first
 *
 * Each prints "ok" and returns 0 for a 2xx answer; otherwise it says what happened and
 * returns 1. */
#ifndef FLOORS_REQUEST_H
#define FLOORS_REQUEST_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct url {
  int tls;
  char host[64];
  unsigned short port;
  const char* path;
};

/* Splits scheme://HOST:PORT/PATH; 0 when the URL is not of that form. */
static inline int parse_url(const char* text, struct url* u) {
  const char* rest;
  if (strncmp(text, "http://", 7) == 0) {
    u->tls = 0;
    rest = text + 7;
  } else if (strncmp(text, "https://", 8) == 0) {
    u->tls = 1;
    rest = text + 8;
  } else {
    return 0;
  }
  const char* colon = strchr(rest, ':');
  const char* slash = strchr(rest, '/');
  if (colon == NULL || slash == NULL || colon > slash || (size_t)(colon - rest) >= sizeof u->host)
    return 0;
  memcpy(u->host, rest, (size_t)(colon - rest));
  u->host[colon - rest] = '\0';
  long port = strtol(colon + 1, NULL, 10);
  if (port <= 0 || port > 65535)
    return 0;
  u->port = (unsigned short)port;
  u->path = slash;
  return 1;
}

/* The body: the argument itself, or "-" for all of standard input, read before anything
 * is sent, into memory whose pages are faulted in at once (one trap per page costs more
 * than the copy into it). NULL when it cannot be read. */
static inline char* read_body(const char* arg, size_t* size) {
  if (strcmp(arg, "-") != 0) {
    *size = strlen(arg);
    return strdup(arg);
  }
  struct stat st;
  size_t room = fstat(0, &st) == 0 && S_ISREG(st.st_mode) ? (size_t)st.st_size + 1 : 65536;
  char* data = malloc(room);
#ifdef MADV_POPULATE_WRITE
  if (data != NULL && room >= 1 << 20) {
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t first = ((uintptr_t)data + page - 1) & ~(page - 1);
    uintptr_t last = ((uintptr_t)data + room) & ~(page - 1);
    if (last > first)
      madvise((void*)first, last - first, MADV_POPULATE_WRITE);
  }
#endif
  size_t used = 0;
  for (;;) {
    if (data == NULL)
      return NULL;
    if (used == room) {
      room *= 2;
      char* more = realloc(data, room);
      if (more == NULL) {
        free(data);
        return NULL;
      }
      data = more;
    }
    ssize_t got = read(0, data + used, room - used);
    if (got < 0) {
      free(data);
      return NULL;
    }
    if (got == 0)
      break;
    used += (size_t)got;
  }
  *size = used;
  return data;
}

/* The request's line and headers, as libcurl writes them for hookcast's POST. */
static inline int format_head(char* out, size_t room, const struct url* u, size_t body_size) {
  return snprintf(out, room,
                  "POST %s HTTP/1.1\r\nHost: %s:%u\r\nUser-Agent: floor\r\nAccept: */*\r\n"
                  "Content-Type: application/json\r\nContent-Length: %zu\r\n\r\n",
                  u->path, u->host, (unsigned)u->port, body_size);
}

/* The status of the answer whose start is in `answer`, once its status line is complete;
 * -1 while it is not, 0 when it is not an HTTP status line. */
static inline int answer_status(const char* answer, size_t size) {
  const char* end = memchr(answer, '\n', size);
  if (end == NULL)
    return -1;
  int status = 0;
  if (sscanf(answer, "HTTP/%*s %3d", &status) != 1)
    return 0;
  return status;
}

/* Prints the outcome of `status` and returns the exit status. */
static inline int report(int status) {
  if (status >= 200 && status <= 299) {
    fputs("ok\n", stdout);
    return 0;
  }
  fprintf(stderr, "no 2xx answer (status %d)\n", status);
  return 1;
}

#endif
