#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed. As root it
# installs what is missing with apt-get; otherwise it names the missing
# packages and the apt-get line, and fails.
# Usage: source scripts/deps.sh; blockmap_deps [extra packages...]
blockmap_deps() {
  local wanted=(cmake g++ make pkg-config libsqlite3-dev nlohmann-json3-dev libcli11-dev
                libpugixml-dev libzip-dev libxlsxwriter-dev googletest libgtest-dev libgmock-dev
                graphviz python3-dev pybind11-dev python3-pytest libcpp-httplib-dev "$@")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2 && apt-get install -y -qq "${missing[@]}" >&2 || {
      echo "error: apt-get could not install: ${missing[*]}" >&2
      return 1
    }
  else
    echo "error: missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

# What the workbench's browser test needs: Debian's chromium and Node.js
# (npm with it), then playwright-core from npm at the version web/'s
# lockfile names, into web/node_modules. Run from the repository's root.
blockmap_browser_deps() {
  local extra=(chromium nodejs)
  command -v npm >/dev/null 2>&1 || extra+=(npm)
  blockmap_deps "${extra[@]}" || return 1
  if [ ! -f web/node_modules/playwright-core/package.json ] ||
     [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    echo "Installing playwright-core into web/node_modules" >&2
    npm ci --prefix web --no-audit --no-fund >&2 || {
      echo "error: npm could not install web/'s packages" >&2
      return 1
    }
  fi
}
