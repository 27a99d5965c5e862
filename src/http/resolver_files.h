// The files the portable build's name resolver reads itself.
#pragma once

#include "error/error.h"

namespace http {

// Where libcurl resolves names with c-ares, which opens /etc/resolv.conf, /etc/nsswitch.conf,
// /etc/host.conf, /etc/svc.conf and the hosts file (CARES_HOSTS, else /etc/hosts) on this
// thread in a way that waits for ever on a pipe: a failure naming the first of them that
// exists and is not a regular file. Elsewhere the C library reads them on libcurl's
// resolver thread, which the time limit already bounds, and nothing is checked.
error::Status checkResolverFiles();

}  // namespace http
