# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# shellcheck shell=bash

build_packages=(cmake g++ make pkg-config libfltk1.3-dev libpng-dev zlib1g-dev libgomp1
                # FLTK's CMake package names the fluid program among its targets and fails without it
                fluid
                # the libraries that FLTK's CMake package links by path
                libx11-dev libxext-dev libsm-dev libice-dev libxinerama-dev libxfixes-dev libxcursor-dev
                libxrender-dev libxft-dev libfontconfig1-dev libcairo2-dev libjpeg-dev
                libcli11-dev nlohmann-json3-dev
                # text of the pictures with a legend, drawn without the toolkit
                libfreetype-dev fonts-dejavu-core
                # hypre (BoomerAMG of the multigrid solver) and the MPI it is built on
                libhypre-dev libopenmpi-dev
                # the manual page of tavelin-batch is made from its --help
                help2man
                # tavelin-batch --gerber renders the copper layer with the gerbv program
                gerbv)
# chromium: the HTML report is opened in a real (headless) browser; strace: the batch tool's connections;
# desktop-file-utils and appstream: validators of the installed desktop entry and AppStream metadata
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick locales chromium strace
               desktop-file-utils appstream)

install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A locale with a decimal comma, for the tests of locale-dependent numbers.
ensure_comma_locale() {
    if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
}
