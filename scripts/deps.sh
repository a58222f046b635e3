# Debian 12 packages the build, the tests and the viewer need. Sourced by
# scripts/run.sh and scripts/test.sh.
VESKAVUE_PACKAGES="cmake g++ make pkg-config qt6-base-dev libgtest-dev libbenchmark-dev \
libcfitsio-dev libcurl4-openssl-dev libhealpix-cxx-dev python3-astropy-healpix aladin poppler-utils dbus-daemon dbus-x11 libglib2.0-bin xvfb xauth fonts-dejavu-core \
clang clang-format libclang-rt-14-dev imagemagick locales libdbus-1-dev \
zlib1g-dev libcfitsio-bin fitsverify python3-astropy python3-erfa wcstools gzip python3 openssl \
wcslib-dev stellarium openbox x11-utils wmctrl saods9 liberfa-dev libturbojpeg0-dev libexpat1-dev python3-regions \
jsamp topcat default-jdk-headless python3-reproject python3-pil python3-numpy"
# The icons, manual pages and package, and their validators.
VESKAVUE_PACKAGES="$VESKAVUE_PACKAGES librsvg2-bin help2man desktop-file-utils appstream lintian \
dpkg-dev man-db libxcb1-dev"

ensure_packages() {
  local missing=() p
  for p in $VESKAVUE_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    sh -c "$cmd"
  else
    echo "Missing Debian packages. Run as root:" >&2
    echo "  $cmd" >&2
    return 1
  fi
}
