# Background processes that are ended only while they are still the process that was started: once a
# process has ended, its number may be given to another. A process is named by its identity, "PID START",
# START being its start time in clock ticks since boot. Sourced; defines functions only.
#
#   pelimor_process_identity PID   prints the identity of the running process PID; fails without one
#   pelimor_process_is IDENTITY    true while that process runs
#   pelimor_end_process IDENTITY   sends it SIGTERM when it still runs; true either way
#   pelimor_prefix_processes PREFIX   prints the PIDs of this user's processes whose WINEPREFIX is PREFIX

pelimor_process_start_time() {
    local pid="$1" stat
    local -a fields
    [[ "$pid" =~ ^[1-9][0-9]{0,9}$ ]] || return 1
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" && [ -n "$stat" ] || return 1
    # The fields after the command name, which may hold spaces and parentheses: the state is field 3 of the
    # line and the start time field 22.
    read -r -a fields <<<"${stat##*) }"
    [[ "${fields[19]:-}" =~ ^[0-9]+$ ]] || return 1
    echo "${fields[19]}"
}

pelimor_process_identity() {
    local start
    start="$(pelimor_process_start_time "$1")" || return 1
    echo "$1 $start"
}

pelimor_process_is() {
    local pid start
    read -r pid start <<<"$1"
    [ -n "${start:-}" ] && [ "$(pelimor_process_start_time "$pid" || true)" = "$start" ]
}

pelimor_end_process() {
    local pid start
    read -r pid start <<<"$1"
    if pelimor_process_is "$1"; then
        kill "$pid" 2>/dev/null || true
    fi
}

pelimor_prefix_processes() {
    grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null | tr -dc '0-9\n' || true
}
