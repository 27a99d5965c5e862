#!/usr/bin/env bash
# A delivery over plain HTTP does not look for the trust store, nor read OpenSSL's
# configuration: neither the system's certificate directory nor its bundles nor the file
# OPENSSL_CONF names are opened, listed or looked at. One over HTTPS does, which shows that
# the trace would see it. Both go to a closed port on 127.0.0.1, so
# that no server is needed. Skips (77) without strace.
set -u
binary=$1

. "$(dirname "$0")/strace_setup.sh"
unset SSL_CERT_FILE SSL_CERT_DIR http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
trust='/etc/ssl/certs|ca-certificates|ca-bundle|/etc/pki/|cert\.pem'
export OPENSSL_CONF=$work/hookcast-test-openssl.cnf
printf 'openssl_conf = openssl_init\n[openssl_init]\n' >"$OPENSSL_CONF"
config='hookcast-test-openssl\.cnf|/openssl\.cnf'

failed=0
# trace NAME URL: the delivery's file system calls into NAME; it must fail (status 1).
trace() {
  local name=$1 url=$2
  timeout 20 strace -f -qq -e trace=%file,getdents64 -o "$work/$name" "$binary" \
    --timeout 5 --webhook "$url" hello </dev/null >"$work/$name.out" 2>&1
  local status=$?
  if [ "$status" -ne 1 ]; then
    echo "$name: exit status $status, want 1"
    cat "$work/$name.out"
    failed=1
  fi
}

trace http http://127.0.0.1:9/services/x
if grep -E "$trust" "$work/http"; then
  echo "http: looked at the trust store (above)"
  failed=1
fi
if grep -E "$config" "$work/http"; then
  echo "http: read OpenSSL's configuration (above)"
  failed=1
fi
trace https https://127.0.0.1:9/services/x
if ! grep -qE "$trust" "$work/https"; then
  echo "https: the trace shows no look at the trust store"
  cat "$work/https"
  failed=1
fi
if ! grep -qE "$config" "$work/https"; then
  echo "https: the trace shows no read of OpenSSL's configuration"
  failed=1
fi
exit $failed
