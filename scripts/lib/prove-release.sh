# Run by scripts/release-set as root of a fresh root of one Debian release, the release
# set of that release in /root/release-set: checks that each .deb's name and version say
# that release, installs each amd64 .deb with `apt-get install ./...`, resolves each arm64
# .deb against the release's arm64 archive, and has the installed hookcast, the tarball's
# and the portable executable each make one delivery to the receiver on 127.0.0.1 PORT.
# Writes one line per check to /root/release-set/checks.txt; the status is 0 when all
# passed.
#
#   bash prove-release.sh PORT
set -euo pipefail
port=$1
export DEBIAN_FRONTEND=noninteractive
. /etc/os-release
mark=deb$VERSION_ID
url=http://127.0.0.1:$port/services/T0000/B0000/release-set
cd /root/release-set
: >checks.txt
failed=0

# check WHAT RESULT: RESULT is "ok" or what went wrong.
check() {
  echo "$1: $2" | tee -a checks.txt
  [ "$2" = ok ] || failed=1
}

# deliver NAME PROGRAM: one delivery, which must print ok and end with status 0.
deliver() {
  local out status=0
  out=$(SLACK_WEBHOOK_URL=$url timeout 60 "$2" --title "release set" "$1 on $PRETTY_NAME" 2>&1) ||
    status=$?
  if [ $status = 0 ] && [ "$out" = ok ]; then
    check "$1, one delivery" ok
  else
    check "$1, one delivery" "failed (status $status: $out)"
  fi
}

# sums NAME: the file matches its .sha256.
sums() {
  if sha256sum --check --quiet "$1.sha256"; then
    check "$1.sha256" ok
  else
    check "$1.sha256" "does not match"
  fi
}

# The name is hookcast_<Version>_<Architecture>.deb, and the version has this release's mark
# right after the project version (1.2.0+deb12, 1.2.0+deb12+3.g<commit>).
for deb in hookcast_*.deb; do
  [ -f "$deb" ] || continue
  sums "$deb"
  version=$(dpkg-deb -f "$deb" Version)
  arch=$(dpkg-deb -f "$deb" Architecture)
  if [ "$deb" = "hookcast_${version}_$arch.deb" ] && [[ $version =~ ^[0-9.]+\+$mark([+~.]|$) ]]; then
    check "$deb, its name and version" ok
  else
    check "$deb, its name and version" "Version $version, Architecture $arch; not +$mark"
  fi
done

lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -qq

# arm64: what apt would install for it here, from this release's archive.
for deb in hookcast_*_arm64.deb; do
  [ -f "$deb" ] || continue
  dpkg --add-architecture arm64
  apt-get "${lock[@]}" update -qq
  if out=$(apt-get "${lock[@]}" install --simulate --no-install-recommends "./$deb" 2>&1) &&
    grep -q '^Inst hookcast:arm64 ' <<<"$out"; then
    check "$deb, installable (simulated)" ok
  else
    check "$deb, installable (simulated)" "failed: $(tail -n 5 <<<"$out" | tr '\n' ' ')"
  fi
  dpkg --remove-architecture arm64
done

for deb in hookcast_*_amd64.deb; do
  [ -f "$deb" ] || continue
  if out=$(apt-get "${lock[@]}" install -y -qq --no-install-recommends "./$deb" 2>&1); then
    check "$deb, installed with apt-get install" ok
    installed=$(dpkg-query -W -f='${Version}' hookcast)
    [ "$installed" = "$(dpkg-deb -f "$deb" Version)" ] ||
      check "$deb, the installed version" "$installed"
    deliver "$deb" /usr/bin/hookcast
  else
    check "$deb, installed with apt-get install" "failed: $(tail -n 5 <<<"$out" | tr '\n' ' ')"
  fi
done

# The tarball, as the README unpacks it, on the libraries the package brought.
for tarball in hookcast-*-amd64.tar.gz; do
  [ -f "$tarball" ] || continue
  sums "$tarball"
  mkdir -p /root/.local
  tar -xzf "$tarball" --strip-components=1 -C /root/.local --wildcards '*/bin/*' '*/share/*'
  deliver "$tarball" /root/.local/bin/hookcast
done

# The aarch64 executable cannot run here, and the notices and sources are read by people:
# their sums only.
for portable in hookcast-*-linux-aarch64 hookcast-*-linux-*-notices.txt hookcast-*-sources.tar; do
  if [ -f "$portable" ]; then sums "$portable"; fi
done
for portable in hookcast-*-linux-x86_64; do
  [ -f "$portable" ] || continue
  sums "$portable"
  chmod 755 "$portable"
  deliver "$portable" "./$portable"
done
exit $failed
