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
# is printed.
#
#   pelimor_map_usb_printers PREFIX
#   pelimor_virtual_printer_start ROOT PREFIX STATE_DIR    (sets PELIMOR_VIRTUAL_PRINTER_PID and _LOG)
#   pelimor_virtual_printer_stop PREFIX
#
# Environment:
#   PELIMOR_DEV_USB_DIR       directory of the kernel's printer nodes (default /dev/usb)
#   PELIMOR_SYSFS_USBMISC     the kernel's sysfs class directory of those nodes, each lpN/dev holding
#                             MAJOR:MINOR (default /sys/class/usbmisc)
#   PELIMOR_HOST_BUILD_DIR    native build tree for pelimor-virtual-printer (default ROOT/build/native)
#   PELIMOR_VIRTUAL_PRINTER   the pelimor-virtual-printer program to use instead of building it

pelimor_devices_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly pelimor_virtual_usb="$pelimor_devices_lib_dir/../virtual-usb"
readonly pelimor_lp_prefix=PELIMORLP
readonly pelimor_virtual_printer_name=PELIMOR0VIRTUAL
readonly pelimor_usb_hardware_key='HKLM\System\CurrentControlSet\Enum\USB\VID_0000&PID_0001'

pelimor_devices_note() {
    echo "pelimor: $*" >&2
}

# The minor number of the printer node NAME (lpN): from sysfs, else from the node itself, else from its name.
pelimor_node_minor() {
    local name="$1" node="$2" sysfs="${PELIMOR_SYSFS_USBMISC:-/sys/class/usbmisc}" dev hex
    if [ -r "$sysfs/$name/dev" ]; then
        dev="$(cat "$sysfs/$name/dev" 2>/dev/null || true)"
        if [[ "$dev" =~ ^[0-9]+:([0-9]+)$ ]]; then
            echo "$((10#${BASH_REMATCH[1]}))"
            return 0
        fi
    fi
    if [ -c "$node" ]; then
        hex="$(stat -L -c %T "$node" 2>/dev/null || true)"
        if [[ "$hex" =~ ^[0-9a-fA-F]+$ ]]; then
            echo "$((16#$hex))"
            return 0
        fi
    fi
    [[ "$name" =~ ^lp([0-9]+)$ ]] && echo "$((10#${BASH_REMATCH[1]}))"
}

# Lines "MINOR NODE" of the printer nodes present, in the kernel's order (by minor number).
pelimor_usb_printer_nodes() {
    local dir="${PELIMOR_DEV_USB_DIR:-/dev/usb}" node name minor
    [ -d "$dir" ] || return 0
    for node in "$dir"/lp*; do
        [ -e "$node" ] && [ ! -d "$node" ] || continue
        name="$(basename -- "$node")"
        [[ "$name" =~ ^lp[0-9]+$ ]] || continue
        minor="$(pelimor_node_minor "$name" "$node")"
        [ -n "$minor" ] && [ "$minor" -le 9999 ] || continue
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
            [ -n "${PELIMOR_VIRTUAL_PRINTER_PID:-}" ] || "$pelimor_virtual_usb" remove "$prefix" "$name"
        elif [ -z "${nodes[$name]:-}" ]; then
            "$pelimor_virtual_usb" remove "$prefix" "$name"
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
        "$pelimor_virtual_usb" add "$prefix" "$name" "$node"
        pelimor_devices_note "USB printer $node is the Windows device $name"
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
    local log="${TMPDIR:-/tmp}/pelimor-virtual-printer-build.$$.log"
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

# Registers a FIFO as the first USB printer and starts showing what is written to it.
pelimor_virtual_printer_start() {
    local root="$1" prefix="$2" state_dir="$3" program fifo
    program="$(pelimor_virtual_printer_program "$root")" || {
        pelimor_devices_note "could not build pelimor-virtual-printer"
        return 1
    }
    mkdir -p "$state_dir"
    fifo="$state_dir/virtual-printer.fifo"
    rm -f -- "$fifo"
    mkfifo -m 600 -- "$fifo"
    if [ -t 1 ]; then
        PELIMOR_VIRTUAL_PRINTER_LOG=""
        "$program" "$fifo" &
    else
        PELIMOR_VIRTUAL_PRINTER_LOG="$state_dir/virtual-printer.log"
        : >"$PELIMOR_VIRTUAL_PRINTER_LOG"
        "$program" "$fifo" >>"$PELIMOR_VIRTUAL_PRINTER_LOG" 2>&1 &
        pelimor_devices_note "the virtual printer's output goes to $PELIMOR_VIRTUAL_PRINTER_LOG"
    fi
    PELIMOR_VIRTUAL_PRINTER_PID=$!
    "$pelimor_virtual_usb" add "$prefix" "$pelimor_virtual_printer_name" "$fifo"
}

# Stops the virtual printer and removes its device, so that the program never finds a FIFO nobody reads.
# Does nothing when none was started.
pelimor_virtual_printer_stop() {
    local prefix="$1"
    [ -n "${PELIMOR_VIRTUAL_PRINTER_PID:-}" ] || return 0
    "$pelimor_virtual_usb" remove "$prefix" "$pelimor_virtual_printer_name" || true
    kill "$PELIMOR_VIRTUAL_PRINTER_PID" 2>/dev/null || true
    wait "$PELIMOR_VIRTUAL_PRINTER_PID" 2>/dev/null || true
    PELIMOR_VIRTUAL_PRINTER_PID=""
}
