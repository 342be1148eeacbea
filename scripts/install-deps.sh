#!/usr/bin/env bash
# Installs the Debian packages Tamsel needs to build (and, with --test, the
# tools the tests use as oracles). Asks apt only for what is missing.
set -euo pipefail

packages=(cmake ninja-build ccache g++ pkg-config qt6-base-dev zlib1g-dev libdeflate-dev libjpeg-dev libbz2-dev
          libpng-dev libgif-dev libarchive-dev libxcb1-dev)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev locales
             pasmo zmakebas fuse-emulator-utils libdsk-utils cpmtools
             libz80ex-dev  # runs the turbo loader's Z80 code in its test
             acl attr  # setfacl, getfacl, setfattr, getfattr: the safe save keeps ACLs and attributes
             clang libclang-rt-dev)  # the libFuzzer targets (scripts/fuzz.sh)
fi

missing=()
for p in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

# As root (a fresh machine, CI) no sudo is needed or even present.
asroot=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: run as root, or install sudo" >&2
    exit 1
  fi
  asroot=(sudo)
fi

if (( ${#missing[@]} )); then
  echo "Installing: ${missing[*]}"
  # env passes the setting through sudo, which would otherwise drop it.
  "${asroot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${asroot[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale, so the tests can show that numbers do not depend on it.
# (The list is read whole first: grep -q stopping early must not fail the pipe.)
if [[ "${1:-}" == "--test" ]]; then
  locales="$(locale -a 2>/dev/null || true)"
  if ! grep -qi '^de_DE\.utf-\?8$' <<<"$locales"; then
    if [[ -f /etc/locale.gen ]]; then
      "${asroot[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    fi
    grep -qs '^de_DE.UTF-8 UTF-8' /etc/locale.gen ||
      echo 'de_DE.UTF-8 UTF-8' | "${asroot[@]}" tee -a /etc/locale.gen >/dev/null
    "${asroot[@]}" locale-gen >/dev/null
  fi
fi
