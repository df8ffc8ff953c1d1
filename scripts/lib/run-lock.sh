# One run of scripts/run at a time on a run directory (its build, Wine prefix, wineserver, virtual printer
# and log): a second run would take the first one's devices and end its wineserver. Sourced; defines
# functions only. Needs flock (util-linux).
#
#   pelimor_lock_run_dir DIR   takes the lock of DIR for this shell and what it starts, or says which
#                              processes hold it and fails

pelimor_lock_run_dir() {
    local dir="$1" lock holders
    mkdir -p -- "$dir"
    lock="$(realpath -- "$dir")/.run.lock"
    if [ -L "$lock" ] || { [ -e "$lock" ] && [ ! -O "$lock" ]; }; then
        echo "pelimor: refusing the lock file $lock: it is a symbolic link or another user's" >&2
        return 1
    fi
    exec {pelimor_run_lock_fd}>>"$lock"
    if flock -n "$pelimor_run_lock_fd"; then
        return 0
    fi
    exec {pelimor_run_lock_fd}>&-
    holders="$(pelimor_lock_holders "$lock")"
    echo "pelimor: $dir is in use by another run; wait for it to end, or end it, and try again." >&2
    echo "pelimor: the processes that hold it:${holders:- none of yours (a run of another user)}" >&2
    return 1
}

# The processes that have FILE open, one a line: PID and command line.
pelimor_lock_holders() {
    local file="$1" link pid pattern
    local -A seen=()
    # The path as a find pattern: its wildcard characters taken literally.
    pattern="$(printf '%s' "$file" | sed 's/[*?[\\]/\\&/g')"
    while IFS= read -r link; do
        pid="${link#/proc/}"
        pid="${pid%%/*}"
        [ -z "${seen[$pid]:-}" ] || continue
        seen[$pid]=1
        printf '\n  %s %s' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120 | sed 's/ *$//')"
    done < <(find /proc/[0-9]*/fd -maxdepth 1 -lname "$pattern" 2>/dev/null | sort -t/ -k3,3n)
}
