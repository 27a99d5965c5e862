# Shared by the package checks: the third-party notices of what a build links in. Sourced,
# not run; calls `fail`, which the check defines.

# check_notices <notices file> <component>=<path>...: a section for each component, in
# that order, with the version that dpkg has installed of the package holding <path> (or
# of the source package unpacked in the folder <path>), its licences, and its copyright
# file in full, or a pointer to the section that shows it.
check_notices() {
  local notices=$1 entry component path version copyright
  shift
  [ -f "$notices" ] || { fail "no notices file $notices"; return; }
  local rule
  rule=$(printf '=%.0s' {1..78})
  mapfile -t sections < <(grep -A1 -xF "$rule" "$notices" | grep -vxF -e "$rule" -e -- |
    grep -v '^/usr/share/common-licenses/')
  # The paragraph under the title is prose: no list separator of the build's scripting
  # language strays into it (a ";" that is not followed by a space, or follows one).
  local header stray='(^|[[:space:]]);|;([^[:space:]]|$)'
  header=$(awk -v rule="$rule" '$0 == rule { exit } { print }' "$notices")
  [[ ! $header =~ $stray ]] ||
    fail "$notices: a stray ';' in its header: $header"
  local names=()
  for entry in "$@"; do names+=("${entry%%=*}"); done
  [ "${sections[*]}" = "${names[*]}" ] ||
    fail "$notices: sections '${sections[*]}', expected '${names[*]}'"
  for entry in "$@"; do
    component=${entry%%=*} path=${entry#*=}
    if [ -d "$path" ]; then
      version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$path/debian/changelog")
      copyright=$path/debian/copyright
    else
      local package
      package=$(dpkg-query -S "$path" 2>/dev/null | sed -n "s|^\([^ ,:]*\(:[a-z0-9-]*\)\?\).*: $path\$|\1|p" | head -n 1)
      [ -n "$package" ] || { fail "no package holds $path"; continue; }
      version=$(dpkg-query -W -f='${Version}' "$package")
      copyright=/usr/share/doc/${package%%:*}/copyright
    fi
    local section
    section=$(awk -v c="$component" -v rule="$rule" 'prev == rule { on = ($0 == c) } on { print } { prev = $0 }' "$notices")
    grep -qE "^  Version linked: ${version//+/\\+}[ ,]" <<<"$section" ||
      fail "$notices: $component is not shown as version $version"
    grep -qE '^  Licences: .' <<<"$section" || fail "$notices: no licences for $component"
    grep -qE '^  Copyright:$' <<<"$section" || fail "$notices: no copyright lines for $component"
    check_copyright_lines "$notices" "$component" "$copyright" "$section"
    # libidn2's copyright file names GPL-3+ for its files in general; its library's own
    # source files say otherwise in their headers, and the notices say what they say.
    if [ "$component" = libidn2 ]; then
      grep -qE '^  Licence of the code linked: LGPL-3\+ or GPL-2\+ ' <<<"$section" ||
        fail "$notices: libidn2's section does not say which licence covers what is linked"
    fi
    if ! grep -qF -- "$(head -n 1 "$copyright")" <<<"$section" &&
      ! grep -q '^  Its copyright file is the one shown for ' <<<"$section"; then
      fail "$notices: the copyright file of $component ($copyright) is not in it"
    fi
  done
}

# check_copyright_lines <notices file> <component> <copyright file> <its section>: every
# copyright statement of the copyright file is among the section's copyright lines (those
# of the Copyright fields in Debian's machine-readable format, or, in a free-form file,
# every line that starts with a copyright sign or "Copyright" and a sign or a year); and
# where the file grants the ISC licence (the Internet Software Consortium's permission
# notice, which some of c-ares's files carry), c-ares's licences name it.
check_copyright_lines() {
  local notices=$1 component=$2 copyright=$3 section=$4 listed statement
  [ -f "$copyright" ] || return 0
  listed=$(awk '/^  Copyright:$/ { on = 1; next } on && /^    / { print; next } { on = 0 }' <<<"$section")
  while IFS= read -r statement; do
    [ -n "$statement" ] || continue
    grep -qF -- "$statement" <<<"$listed" ||
      fail "$notices: $component does not show the copyright line '$statement'"
  done < <(if head -n 1 "$copyright" | grep -q '^Format:'; then
    awk '/^Copyright:/ { on = 1; sub(/^Copyright:/, ""); print; next }
      on && /^[ \t]/ { print; next } { on = 0 }' "$copyright"
  else
    grep -E '^[[:space:]]*(©|(Copyright|COPYRIGHT) *(\([Cc]\)|©|[0-9]))' "$copyright"
  fi | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -vx '\.' )
  if [ "$component" = c-ares ] && grep -q 'Internet Software Consortium' "$copyright" &&
    grep -qi 'purpose with or without fee is hereby granted' "$copyright"; then
    grep -qE '^  Licences: .*ISC' <<<"$section" ||
      fail "$notices: $component's file grants the ISC licence, which its licences do not name"
  fi
}
