#!/usr/bin/env bash
# Builds the release packages (the release preset, then cpack) twice from one commit, the
# second time from another folder, in another time zone and locale, as another user (when
# run as root), with another umask, job count and clock, and with the folders listed in
# another order (disorderfs), and checks that both give the same bytes: the .deb, the
# .tar.gz and their .sha256 files. SOURCE_DATE_EPOCH is unset, so the time written into
# them is the commit's; that is checked too, and that the Debian package loads the system's
# utf8proc. With "portable" and the folder of Debian's curl source that the portable build
# fetched, the same for the portable preset's release artifact, its notices and their
# .sha256 files, each build compiling libcurl in its own folder. Exits 77 (skipped) without
# the tools it needs; where FUSE is not permitted, the order of the folders is not varied,
# and a pass is reported as skipped, with that reason.
# Usage: reproducible_test.sh <cmake> <source directory> [portable <curl folder>]
set -euo pipefail
cmake=$1 source=$2 mode=${3:-release} curl=${4:-}
cpack=$(dirname "$cmake")/cpack

for tool in git "$cpack" dpkg-deb dpkg-shlibdeps dpkg-buildflags faketime disorderfs tar gzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (git, Debian's dpkg-dev, faketime, disorderfs)"
    exit 77
  fi
done

work=$(mktemp -d)
mounted=""
cleanup() {
  [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
unset SOURCE_DATE_EPOCH
export GIT_CEILING_DIRECTORIES=$work GIT_CONFIG_NOSYSTEM=1 HOME=$work

# The source as it is now (committed or not), as one commit of a repository of its own, at
# a fixed date.
first=$work/first/hookcast
mkdir -p "$first"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && xargs -0 tar --no-recursion -cf - 2>/dev/null) | tar -xf - -C "$first"
else
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$first"
fi
rm -rf "$first/build"
date=2023-11-14T22:13:20Z epoch=1700000000
(
  cd "$first"
  export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost GIT_AUTHOR_DATE=@$epoch
  export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost GIT_COMMITTER_DATE=@$epoch
  git init -q . && git add -A && git commit -q -m "the tree under test"
) >/dev/null

# build.sh DIR: the release preset and its packages, or the portable preset, in DIR.
if [ "$mode" = portable ]; then
  cat >"$work/build.sh" <<EOF
set -e
cd "\$1"
"$cmake" --preset portable
"$cmake" --build build/portable
EOF
else
  cat >"$work/build.sh" <<EOF
set -e
cd "\$1"
"$cmake" --preset release
"$cmake" --build build/release
cd build/release
"$cpack" -G "DEB;TGZ"
EOF
fi
# The portable build's copy of Debian's curl source, fetched once, in the tree's own folder
# (the preset's), so that libcurl is built there. The source comes with our patches applied,
# so with the stamp that says which.
with_curl() {
  [ "$mode" = portable ] || return 0
  mkdir -p "$1/build/curl-debian"
  cp -a "$curl/source" "$curl/source.stamp" "$1/build/curl-debian/"
  if [ -f "$curl/patches.stamp" ]; then
    cp -a "$curl/patches.stamp" "$1/build/curl-debian/"
  fi
}
with_curl "$first"

# Each build is bounded: a portable one compiles libcurl too.
bound=240
[ "$mode" = release ] || bound=900
if ! TZ=UTC LC_ALL=C CMAKE_BUILD_PARALLEL_LEVEL=3 timeout $bound bash "$work/build.sh" "$first" >"$work/first.log" 2>&1; then
  tail -n 40 "$work/first.log" >&2
  exit 1
fi

# The second tree: a clone in a folder of another name and depth, seen through disorderfs,
# which lists every folder in another order.
raw=$work/elsewhere/deeper/raw
second=$work/elsewhere/deeper/other-name
mkdir -p "$raw" "$second"
git clone -q "$first" "$raw/hookcast"
with_curl "$raw/hookcast"
ordered=1
if disorderfs --shuffle-dirents=yes --multi-user=yes "$raw" "$second" >"$work/disorderfs.log" 2>&1; then
  mounted=$second
else
  ordered=0
  echo "FUSE not permitted here ($(tail -n 1 "$work/disorderfs.log")): the order of folders is not varied"
  rmdir "$second"
  ln -s "$raw" "$second"
fi
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$raw"
  chmod o+x "$work" "$work/elsewhere" "$work/elsewhere/deeper"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
if ! (umask 0077 && "${as_user[@]}" env TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANGUAGE=fr \
  USER=someone LOGNAME=someone HOME="$second" CMAKE_BUILD_PARALLEL_LEVEL=2 \
  timeout $bound faketime -f +400d bash "$work/build.sh" "$second/hookcast") >"$work/second.log" 2>&1; then
  tail -n 40 "$work/second.log" >&2
  exit 1
fi

failed=0
fail() {
  echo "$*" >&2
  failed=1
}
if [ "$mode" = portable ]; then
  a=$first/build/portable b=$second/hookcast/build/portable
  artifact=$(cat "$a/artifact.txt")
  made=("$artifact" "$artifact.sha256" "$artifact-notices.txt" "$artifact-notices.txt.sha256")
else
  a=$first/build/release b=$second/hookcast/build/release
  mapfile -t made < <(cd "$a" && ls -- *.deb *.tar.gz *.sha256 2>/dev/null)
  [ ${#made[@]} = 4 ] || fail "expected a .deb, a .tar.gz and their .sha256 files: ${made[*]}"
fi
for name in "${made[@]}"; do
  if ! cmp "$a/$name" "$b/$name"; then
    fail "$name differs between the two builds"
    case $name in
    *.deb) diff <(dpkg-deb -c "$a/$name") <(dpkg-deb -c "$b/$name") >&2 || true ;;
    *.tar.gz) diff <(tar -tzv --full-time -f "$a/$name") <(tar -tzv --full-time -f "$b/$name") >&2 || true ;;
    esac
  fi
done

# The commit's time, not the build's, in the files and the version line.
if [ "$mode" = release ]; then
  tgz=$(cd "$a" && ls -- *.tar.gz)
  times=$(TZ=UTC tar -tzv --full-time -f "$a/$tgz" | awk '{ print $4 "T" $5 "Z" }' | sort -u)
  [ "$times" = "$date" ] || fail "times in $tgz: $times, the commit's: $date"
  # The system's utf8proc, loaded, not linked in: nothing to give notices of.
  deb=$(cd "$a" && ls -- *.deb)
  depends=$(dpkg-deb -f "$a/$deb" Depends)
  # libutf8proc2 on Debian 12, libutf8proc3 on Debian 13.
  [[ $depends =~ (^|, )libutf8proc[0-9]+ ]] ||
    fail "Depends of the release package lacks libutf8proc: $depends"
  if dpkg-deb -c "$a/$deb" | grep -q 'notices\.txt$'; then
    fail "the release package holds notices of libraries linked in"
  fi
fi
line=$("$a/hookcast" --version)
[[ $line == *", $date)" ]] || fail "version line: $line, the commit's date is $date"

if [ $failed = 0 ] && [ $ordered = 0 ]; then
  echo "the packages are the same, but the order of folders could not be varied: skipped"
  exit 77
fi
exit $failed
