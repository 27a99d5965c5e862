# Shared by the package checks: whether an executable is built for the architecture that
# the build is for (a cross build's, not the machine's own). Sourced, not run.

# elf_machine <file>: the Machine field of the ELF header, as readelf names it.
elf_machine() {
  readelf -h "$1" 2>/dev/null | sed -n 's/^ *Machine: *//p'
}

# check_machine <file> <Debian architecture>: fails, saying what the file is, unless it is
# an executable for that architecture.
check_machine() {
  local want
  case $2 in
  amd64) want="Advanced Micro Devices X86-64" ;;
  arm64) want="AArch64" ;;
  *)
    echo "no ELF machine known for the architecture $2" >&2
    return 1
    ;;
  esac
  local machine
  machine=$(elf_machine "$1")
  if [ "$machine" != "$want" ]; then
    echo "$(basename "$1") is built for ${machine:-no known machine}, not $2 ($want)" >&2
    return 1
  fi
}
