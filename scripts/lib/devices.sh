# USB printers for the Windows program under Wine on a Linux factory PC. Sourced by scripts/run (and its
# tests); defines functions only and changes no shell options.
#
# Real printers: every USB printer-class device node the Linux kernel offers (/dev/usb/lpN, made by the
# usblp driver) becomes a USB printer interface in the Wine prefix, so the program finds and writes to
# it as it would on Windows. The devices are named PELIMORLP followed by the node's minor number in four
# digits (PELIMORLP0000, PELIMORLP0001, ...): Wine lists devices in the order of their names, so the
# program sees them in the kernel's order (lp2 before lp10) and writes to the first. Mappings of nodes
# that have gone are removed. A node the user may not write to is still mapped, and a message says which
# group to join.
#
# Virtual printer (scripts/run --virtual-printer): a FIFO registered as the device PELIMOR0VIRTUAL, which
# comes before every real printer, read by pelimor-virtual-printer (built natively) that shows each frame
# written to it, decoded, with secrets masked: in the terminal, or, without one, in a log file whose path
# is printed. The FIFO and the log (it holds identities, keys and addresses) are made for the user alone.
#
# Odd values (a device directory whose name holds control characters, a minor number that is not a few
# digits) and entries that are no device (a file or a symbolic link in a node's place) are skipped with a
# message: the mapping goes on with the other nodes.
#
#   pelimor_map_usb_printers PREFIX
#   pelimor_virtual_printer_start ROOT PREFIX STATE_DIR    (sets PELIMOR_VIRTUAL_PRINTER_PID, its identity, and _LOG)
#   pelimor_virtual_printer_stop PREFIX
#
# Environment:
#   PELIMOR_DEV_USB_DIR       directory of the kernel's printer nodes (default /dev/usb)
#   PELIMOR_SYSFS_USBMISC     the kernel's sysfs class directory of those nodes, each lpN/dev holding
#                             MAJOR:MINOR (default /sys/class/usbmisc)
#   PELIMOR_HOST_BUILD_DIR    native build tree for pelimor-virtual-printer (default ROOT/build/native)
#   PELIMOR_VIRTUAL_PRINTER   the pelimor-virtual-printer program to use instead of building it

pelimor_devices_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=processes.sh
source "$pelimor_devices_lib_dir/processes.sh"
readonly pelimor_virtual_usb="$pelimor_devices_lib_dir/../virtual-usb"
readonly pelimor_lp_prefix=PELIMORLP
readonly pelimor_virtual_printer_name=PELIMOR0VIRTUAL
readonly pelimor_usb_hardware_key='HKLM\System\CurrentControlSet\Enum\USB\VID_0000&PID_0001'
# Minor numbers become four-digit device names.
readonly pelimor_max_minor=9999

pelimor_devices_note() {
    echo "pelimor: $*" >&2
}

# True when TEXT holds a control character (a newline would split the lists below).
pelimor_has_control_characters() {
    [[ "$1" == *[[:cntrl:]]* ]]
}

# The minor number of the printer node NAME (lpN): from sysfs, else from the node itself, else from its name.
# Fails, with a message, when the one found is not a number of a few digits up to pelimor_max_minor.
pelimor_node_minor() {
    local name="$1" node="$2" sysfs="${PELIMOR_SYSFS_USBMISC:-/sys/class/usbmisc}" dev="" hex minor=""
    if [ -r "$sysfs/$name/dev" ]; then
        dev="$(head -c 64 -- "$sysfs/$name/dev" 2>/dev/null || true)"
    fi
    if [ -n "$dev" ]; then
        [[ "$dev" =~ ^[0-9]{1,9}:([0-9]{1,9})$ ]] && minor="$((10#${BASH_REMATCH[1]}))"
    elif [ -c "$node" ]; then
        hex="$(stat -L -c %T -- "$node" 2>/dev/null || true)"
        [[ "$hex" =~ ^[0-9a-fA-F]{1,8}$ ]] && minor="$((16#$hex))"
    elif [[ "$name" =~ ^lp([0-9]{1,9})$ ]]; then
        minor="$((10#${BASH_REMATCH[1]}))"
    fi
    if [ -z "$minor" ] || [ "$minor" -gt "$pelimor_max_minor" ]; then
        pelimor_devices_note "skipped the printer $node: its device number ($(printf '%q' "${dev:-$name}"))" \
            "is not a minor number from 0 to $pelimor_max_minor"
        return 1
    fi
    echo "$minor"
}

# True when NODE is a device: the kernel's character device, or a FIFO standing in for one. A file or a
# symbolic link in a node's place is skipped with a message: the mapping would lead the program to whatever
# it names.
pelimor_is_device_node() {
    local node="$1"
    if [ ! -L "$node" ] && { [ -c "$node" ] || [ -p "$node" ]; }; then
        return 0
    fi
    pelimor_devices_note "skipped the printer $node ($(stat -c %A -- "$node" 2>/dev/null || echo '?')): it is" \
        "not a device but a file or a symbolic link; remove it (the printer's driver makes the node when the" \
        "printer is attached)"
    return 1
}

# Lines "MINOR NODE" of the printer nodes present, in the kernel's order (by minor number).
pelimor_usb_printer_nodes() {
    local dir="${PELIMOR_DEV_USB_DIR:-/dev/usb}" node name minor
    if pelimor_has_control_characters "$dir"; then
        pelimor_devices_note "skipped the printer directory $(printf '%q' "$dir"): its name holds control characters"
        return 0
    fi
    [ -d "$dir" ] || return 0
    for node in "$dir"/lp*; do
        [ -e "$node" ] && [ ! -d "$node" ] || continue
        name="$(basename -- "$node")"
        [[ "$name" =~ ^lp[0-9]+$ ]] || continue
        pelimor_is_device_node "$node" || continue
        minor="$(pelimor_node_minor "$name" "$node")" || continue
        echo "$minor $node"
    done | sort -n -k1,1
}

# The device name under which a node of this minor number is mapped.
pelimor_lp_device_name() {
    printf '%s%04d\n' "$pelimor_lp_prefix" "$1"
}

# The names of the devices this file manages that are registered in the prefix (upper case), from the
# registry and from the links in dosdevices, so that half-made mappings are found as well.
pelimor_registered_devices() {
    local prefix="$1" link name
    {
        WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
            wine reg query "$pelimor_usb_hardware_key" </dev/null 2>/dev/null | tr -d '\r' |
            sed -n 's/^.*\\\([^\\]*\)$/\1/p'
        for link in "$prefix"/dosdevices/usb#*; do
            [ -L "$link" ] || continue
            name="${link#"$prefix"/dosdevices/usb#*#}"
            echo "${name%%#*}"
        done
    } | tr '[:lower:]' '[:upper:]' | grep -E "^($pelimor_lp_prefix[0-9]{4}|$pelimor_virtual_printer_name)\$" | sort -u
}

# The file that the device's interface path opens.
pelimor_device_link() {
    local prefix="$1" name="$2" link
    for link in "$prefix"/dosdevices/usb#*#"${name,,}"#*; do
        [ -L "$link" ] && echo "$link" && return 0
    done
    return 1
}

# Says, when the user may not write to NODE, what to do about it. Returns 1 then.
pelimor_check_node_access() {
    local node="$1" group mode user
    [ -w "$node" ] && return 0
    group="$(stat -L -c %G "$node" 2>/dev/null || echo lp)"
    mode="$(stat -L -c %A "$node" 2>/dev/null || echo '?')"
    user="$(id -un 2>/dev/null || echo "$USER")"
    if [ "${mode:5:1}" = w ] && [ "$group" != root ] && [ "$group" != UNKNOWN ]; then
        if id -nG "$user" 2>/dev/null | tr ' ' '\n' | grep -qx -- "$group" ||
            getent group "$group" 2>/dev/null | cut -d: -f4 | tr ',' '\n' | grep -qx -- "$user"; then
            pelimor_devices_note "cannot write to the printer $node ($mode, group $group): you are in the" \
                "group '$group' but this session started before you joined it; log out and in again."
        else
            pelimor_devices_note "cannot write to the printer $node ($mode, group $group): join the group" \
                "'$group' with 'sudo usermod -aG $group $user', then log out and in again."
        fi
    else
        pelimor_devices_note "cannot write to the printer $node ($mode, group $group), and its group" \
            "may not write to it either: ask the administrator for a udev rule that gives the group" \
            "'$group' write access (GROUP=\"$group\", MODE=\"0660\"), then join that group."
    fi
    return 1
}

# Maps every printer node the kernel offers into the prefix, in the kernel's order, and removes the
# mappings of nodes that have gone.
pelimor_map_usb_printers() {
    local prefix="$1" minor node name link
    local -a order=() registered=()
    local -A nodes=() is_registered=()
    while read -r minor node; do
        [ -n "$node" ] || continue
        name="$(pelimor_lp_device_name "$minor")"
        order+=("$name")
        nodes["$name"]="$node"
    done < <(pelimor_usb_printer_nodes)
    mapfile -t registered < <(pelimor_registered_devices "$prefix")

    for name in "${registered[@]}"; do
        is_registered["$name"]=1
        if [ "$name" = "$pelimor_virtual_printer_name" ]; then
            # Left behind by a run that was cut short: nobody reads its FIFO any more.
            [ -n "${PELIMOR_VIRTUAL_PRINTER_PID:-}" ] || "$pelimor_virtual_usb" remove "$prefix" "$name" || true
        elif [ -z "${nodes[$name]:-}" ]; then
            "$pelimor_virtual_usb" remove "$prefix" "$name" ||
                pelimor_devices_note "could not remove the printer $name"
            pelimor_devices_note "removed the printer $name: its device node has gone"
        fi
    done

    for name in "${order[@]}"; do
        node="${nodes[$name]}"
        pelimor_check_node_access "$node" || true
        link="$(pelimor_device_link "$prefix" "$name" || true)"
        if [ -n "${is_registered[$name]:-}" ] && [ -n "$link" ] &&
            [ "$(readlink -- "$link")" = "$(realpath -m -- "$node")" ]; then
            continue
        fi
        if pelimor_has_control_characters "$(realpath -m -- "$node")"; then
            pelimor_devices_note "skipped the printer $(printf '%q' "$node"): its path holds control characters"
            continue
        fi
        if "$pelimor_virtual_usb" add "$prefix" "$name" "$node"; then
            pelimor_devices_note "USB printer $node is the Windows device $name"
        else
            pelimor_devices_note "could not map the printer $node as $name"
        fi
    done
    [ ${#order[@]} -gt 0 ] || pelimor_devices_note "no USB printer found in ${PELIMOR_DEV_USB_DIR:-/dev/usb}"
    return 0
}

# Builds pelimor-virtual-printer natively when it is missing or older than its sources; prints its path.
pelimor_virtual_printer_program() {
    local root="$1" build="${PELIMOR_HOST_BUILD_DIR:-$1/build/native}"
    local program="$build/tools/virtual-printer/pelimor-virtual-printer"
    if [ -n "${PELIMOR_VIRTUAL_PRINTER:-}" ]; then
        [ -x "$PELIMOR_VIRTUAL_PRINTER" ] && echo "$PELIMOR_VIRTUAL_PRINTER"
        return
    fi
    local log
    log="$(mktemp "${TMPDIR:-/tmp}/pelimor-virtual-printer-build.XXXXXX")" || return 1
    if { [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; } \
        >"$log" 2>&1 && cmake --build "$build" --target pelimor-virtual-printer >>"$log" 2>&1; then
        rm -f -- "$log"
    else
        cat "$log" >&2
        rm -f -- "$log"
        return 1
    fi
    [ -x "$program" ] || return 1
    echo "$program"
}

# Makes DIR, or takes it when it is the user's own directory, for the user alone.
pelimor_private_dir() {
    local dir="$1"
    mkdir -p -m 700 -- "$dir" 2>/dev/null || true
    if [ -L "$dir" ] || [ ! -d "$dir" ] || [ ! -O "$dir" ]; then
        pelimor_devices_note "refusing $dir: it is not a directory of yours"
        return 1
    fi
    chmod 700 -- "$dir"
}

# Makes FILE anew for the user alone (whatever was there is removed first), and refuses to go on when
# another file takes its place meanwhile.
pelimor_new_private_file() {
    local file="$1"
    rm -f -- "$file"
    (
        umask 077
        set -o noclobber
        : >"$file"
    ) 2>/dev/null || {
        pelimor_devices_note "refusing $file: another file took its place"
        return 1
    }
}

# Registers a FIFO as the first USB printer and starts showing what is written to it.
pelimor_virtual_printer_start() {
    local root="$1" prefix="$2" state_dir="$3" program fifo
    program="$(pelimor_virtual_printer_program "$root")" || {
        pelimor_devices_note "could not build pelimor-virtual-printer"
        return 1
    }
    pelimor_private_dir "$state_dir" || return 1
    fifo="$state_dir/virtual-printer.fifo"
    rm -f -- "$fifo"
    mkfifo -m 600 -- "$fifo"
    if [ -t 1 ]; then
        PELIMOR_VIRTUAL_PRINTER_LOG=""
        "$program" "$fifo" &
    else
        PELIMOR_VIRTUAL_PRINTER_LOG="$state_dir/virtual-printer.log"
        pelimor_new_private_file "$PELIMOR_VIRTUAL_PRINTER_LOG" || return 1
        "$program" "$fifo" >>"$PELIMOR_VIRTUAL_PRINTER_LOG" 2>&1 &
        pelimor_devices_note "the virtual printer's output goes to $PELIMOR_VIRTUAL_PRINTER_LOG"
    fi
    PELIMOR_VIRTUAL_PRINTER_PID="$(pelimor_process_identity $!)" || PELIMOR_VIRTUAL_PRINTER_PID="$! gone"
    "$pelimor_virtual_usb" add "$prefix" "$pelimor_virtual_printer_name" "$fifo"
}

# Stops the virtual printer and removes its device, so that the program never finds a FIFO nobody reads.
# Does nothing when none was started. PELIMOR_VIRTUAL_PRINTER_PID holds the identity of its process
# (scripts/lib/processes.sh), so that a process that took its number after it ended is left alone.
pelimor_virtual_printer_stop() {
    local prefix="$1" pid
    [ -n "${PELIMOR_VIRTUAL_PRINTER_PID:-}" ] || return 0
    "$pelimor_virtual_usb" remove "$prefix" "$pelimor_virtual_printer_name" || true
    pelimor_end_process "$PELIMOR_VIRTUAL_PRINTER_PID"
    read -r pid _ <<<"$PELIMOR_VIRTUAL_PRINTER_PID"
    wait "$pid" 2>/dev/null || true
    PELIMOR_VIRTUAL_PRINTER_PID=""
}
