# shellcheck shell=bash
# A cache, per machine, of the libraries the Windows build makes from Debian's source packages (OpenSSL, libpq),
# so that a new build tree or a fresh clone does not build them again: each in its own directory of
# ${PELIMOR_BUILD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelimor/windows-libraries}, named for what went into it
# (the build script, this file, the compiler's version and whatever else the caller adds): a change to any of
# them makes a new entry. PELIMOR_BUILD_CACHE=off builds every time.

# The cache entry's directory for NAME, built by SCRIPT with the compiler CC; more text for the key may follow.
build_cache_entry() {
    local name="$1" script="$2" cc="$3"
    shift 3
    local root="${PELIMOR_BUILD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelimor/windows-libraries}"
    local key
    key="$({
        cat -- "$script" "${BASH_SOURCE[0]}"
        "$cc" --version
        printf '%s\n' "$@"
    } | sha256sum | cut -c1-16)"
    echo "$root/$name-$key"
}

# Copies the entry's lib/ and include/ into PREFIX; fails when the cache is off or has no such entry.
build_cache_take() {
    local entry="$1" prefix="$2"
    [ "${PELIMOR_BUILD_CACHE:-}" != off ] && [ -f "$entry/complete" ] || return 1
    rm -rf -- "${prefix:?}/lib" "${prefix:?}/include"
    cp -R -- "$entry/lib" "$entry/include" "$prefix/"
}

# Keeps PREFIX's lib/ and include/ as the entry: made beside it and renamed into place, so that a build
# stopped half-way or one running at the same time leaves no half entry.
build_cache_keep() {
    local entry="$1" prefix="$2"
    [ "${PELIMOR_BUILD_CACHE:-}" != off ] || return 0
    local made="$entry.$$.new"
    if ! { mkdir -p -- "$(dirname -- "$entry")" && rm -rf -- "$made" && mkdir -- "$made" &&
        cp -R -- "$prefix/lib" "$prefix/include" "$made/" && touch -- "$made/complete" &&
        mv -T -- "$made" "$entry" 2>/dev/null; }; then
        rm -rf -- "$made" # another build kept it first, or the cache cannot be written: no matter
    fi
}
