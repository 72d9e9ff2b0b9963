# Installs what the build, the tests and the host need, when it is missing.
# Source this file and call vardle_install_deps.

VARDLE_APT_PACKAGES=(
  build-essential cmake pkg-config clang clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libsoup-3.0-dev nlohmann-json3-dev libgdk-pixbuf-2.0-dev
  python3 python3-dbusmock python3-dbus python3-psutil dbus dbus-daemon libglib2.0-bin
  libx11-dev libxss-dev
  libplist-dev libmount-dev libudev-dev
  libgdk-pixbuf-2.0-dev libcanberra-dev
  chromium nodejs xdg-utils
  libgtk-4-dev libwebkitgtk-6.0-dev libplist-dev polkitd pkexec xvfb xauth dbus-bin
  kmod dpkg-dev debhelper
  # The sanitizer build's tests map gnutls at start (CMakeLists.txt says why).
  libgnutls28-dev
)
# npm comes with some builds of nodejs; Debian's own is a package of its own.
command -v npm >/dev/null 2>&1 || VARDLE_APT_PACKAGES+=(npm)

# What only the tests need: Prometheus scrapes the metrics endpoint. (On a desktop its package
# would start a Prometheus service of its own, so the main job does not install it.)
# The package's test checks it with lintian and scrapes its metrics unit in a network
# namespace of its own (ip).
VARDLE_TEST_PACKAGES=(prometheus prometheus-node-exporter lintian iproute2)

# What the loaded run of the tests needs (README: every processor kept busy while they run);
# neither command installs it.
VARDLE_LOAD_PACKAGES=(stress-ng)

vardle_install_deps() {
  local missing=()
  for p in "${VARDLE_APT_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "installing: ${missing[*]}" >&2
    # A failed update is said, not hidden; the install below may still find what it needs in
    # the lists the machine already has.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 \
      || echo "apt-get update failed: installing from the package lists already here" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >&2
  fi
}
