/* The floor of a plain-HTTP delivery: one socket, the request written, the answer's status
 * line read. Linked statically, as the portable build is. With BODY "-" it is also the
 * floor of a message from a file: read it whole, then write it. See request.h. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include "request.h"

/* Writes the head and the body, resuming after partial writes. */
static int send_all(int fd, const char* head, size_t head_size, const char* body,
                    size_t body_size) {
  struct iovec io[2] = {{(void*)head, head_size}, {(void*)body, body_size}};
  int first = 0;
  while (first < 2) {
    ssize_t put = writev(fd, io + first, 2 - first);
    if (put < 0)
      return 0;
    size_t left = (size_t)put;
    while (first < 2 && left >= io[first].iov_len) {
      left -= io[first].iov_len;
      ++first;
    }
    if (first < 2) {
      io[first].iov_base = (char*)io[first].iov_base + left;
      io[first].iov_len -= left;
    }
  }
  return 1;
}

int main(int argc, char** argv) {
  struct url u;
  if (argc < 3 || !parse_url(argv[1], &u) || u.tls) {
    fputs("usage: http_post http://IPV4:PORT/PATH BODY\n", stderr);
    return 2;
  }
  size_t body_size = 0;
  char* body = read_body(argv[2], &body_size);
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(u.port)};
  if (body == NULL || inet_pton(AF_INET, u.host, &to.sin_addr) != 1) {
    fputs("cannot read the body, or the host is not an IPv4 address\n", stderr);
    return 1;
  }
  char head[1024];
  int head_size = format_head(head, sizeof head, &u, body_size);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct timeval limit = {.tv_sec = 10};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (fd < 0 || connect(fd, (struct sockaddr*)&to, sizeof to) != 0 ||
      !send_all(fd, head, (size_t)head_size, body, body_size)) {
    perror("http_post");
    return 1;
  }
  char answer[4096];
  size_t got = 0;
  int status = -1;
  while (status < 0 && got < sizeof answer) {
    ssize_t n = read(fd, answer + got, sizeof answer - got);
    if (n <= 0)
      break;
    got += (size_t)n;
    status = answer_status(answer, got);
  }
  close(fd);
  free(body);
  return report(status);
}
