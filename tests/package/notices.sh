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
    if ! grep -qF -- "$(head -n 1 "$copyright")" <<<"$section" &&
      ! grep -q '^  Its copyright file is the one shown for ' <<<"$section"; then
      fail "$notices: the copyright file of $component ($copyright) is not in it"
    fi
  done
}
