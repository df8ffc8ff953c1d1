# shellcheck shell=bash
# Debian's source packages, downloaded through apt for the scripts that build third-party libraries for
# Windows (scripts/build-windows-openssl, scripts/build-windows-libpq). Sourced by them; they define note()
# (a line for the builder) and `log` (the build's log).
#
#   debian_source_fetch WORK_DIR SUITE PACKAGE VERSION FILE=SHA256...
#
# makes sure that WORK_DIR/download holds every FILE of the source package PACKAGE VERSION with its SHA-256,
# and downloads the package when one is missing or differs. The download goes through apt (`apt-get source
# --download-only`, with a sources list of its own in WORK_DIR naming the archive from which the system's own
# list takes Debian's SUITE; the system's apt set-up is left alone), which checks it against the signed
# archive; each FILE must then also match its checksum. The files stay, so that a second build needs no
# network. Exits with a message when it cannot.

readonly debian_source_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# True when every FILE=SHA256 is in the directory with its checksum.
debian_source_files_good() {
    local directory="$1" pinned file
    shift
    for pinned in "$@"; do
        file="$directory/${pinned%%=*}"
        [ -f "$file" ] && [ "$(sha256sum -- "$file" | cut -d' ' -f1)" = "${pinned#*=}" ] || return 1
    done
}

# The archive that the system's apt takes Debian's SUITE from, as its own sources name it (asked of apt
# without reading or changing the system's package lists, which may not even have been fetched yet).
debian_source_archive() {
    local work="$1" suite="$2" lists="$1/apt-sources" uris
    rm -rf -- "$lists"
    mkdir -p -- "$lists/partial"
    uris="$(apt-get -o "Dir::State::Lists=$lists" -o "Dir::Cache=$lists" --print-uris update 2>/dev/null)" || true
    rm -rf -- "$lists"
    sed -n "\|^'.*/dists/$suite/InRelease'|{s|^'\(.*/\)dists/.*|\1|p;q}" <<<"$uris"
}

debian_source_download() {
    local work="$1" uri="$2" suite="$3" package="$4" version="$5" apt="$1/apt"
    local -a options=(
        -q -o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
        -o "APT::Sandbox::User=$(id -un)"
    )
    rm -rf -- "$apt"
    mkdir -p -- "$apt/lists/partial" "$apt/cache/archives/partial"
    # Debian's own key, where the system keeps it apart, else the keys apt trusts everywhere.
    local signed_by=""
    [ ! -f "$debian_source_keyring" ] || signed_by="[signed-by=$debian_source_keyring] "
    printf 'deb-src %s%s %s main\n' "$signed_by" "$uri" "$suite" >"$apt/sources.list"
    apt-get "${options[@]}" --error-on=any update &&
        (cd -- "$work/download" && apt-get "${options[@]}" source --download-only "$package=$version")
}

debian_source_fetch() {
    local work="$1" suite="$2" package="$3" version="$4"
    shift 4
    local download="$work/download" uri pinned
    debian_source_files_good "$download" "$@" && return 0
    uri="$(debian_source_archive "$work" "$suite")"
    if [ -z "$uri" ]; then
        note "apt has no source for Debian's $suite (see 'apt-get --print-uris update'); $package's source" \
            "comes from there"
        exit 1
    fi
    mkdir -p -- "$download"
    for pinned in "$@"; do
        rm -f -- "$download/${pinned%%=*}"
    done
    # shellcheck disable=SC2154  # the caller's log
    echo "== download $package $version from $uri" >>"$log"
    local started=$SECONDS
    if ! debian_source_download "$work" "$uri" "$suite" "$package" "$version" >>"$log" 2>&1; then
        tail -n 15 -- "$log" >&2
        note "could not download the source package $package $version from $uri (is the network up? When" \
            "Debian has replaced that version, set the new one in $0)"
        exit 1
    fi
    # The package lists were for this download alone.
    rm -rf -- "$work/apt"
    for pinned in "$@"; do
        if ! debian_source_files_good "$download" "$pinned"; then
            note "refused $download/${pinned%%=*}: its SHA-256 is not ${pinned#*=}"
            rm -f -- "$download/${pinned%%=*}"
            exit 1
        fi
    done
    note "downloaded $package $version through apt ($((SECONDS - started)) s)"
}
