#!/bin/sh
# small_disk.sh mount|unmount DIR: a small filesystem of its own at DIR (a tmpfs with room for a copy of
# the program and little more), for the tests that fill a disk. Mounting needs root; without it nothing
# is mounted, the script still succeeds and those tests skip.
set -u
action=$1
dir=$2
case "$action" in
mount)
    mkdir -p "$dir"
    # Left over from a run that was cut short.
    if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || true; fi
    if mount -t tmpfs -o size=8m,mode=0755 tmpfs "$dir" 2>/dev/null; then
        echo "a small filesystem at $dir"
    else
        echo "can't mount a small filesystem at $dir (needs root): the full-disk tests will skip"
    fi
    ;;
unmount)
    if mountpoint -q "$dir" && ! umount "$dir"; then exit 1; fi
    rmdir "$dir" 2>/dev/null || true
    ;;
*)
    echo "usage: $0 mount|unmount DIR" >&2
    exit 2
    ;;
esac
exit 0
