#!/usr/bin/python3
"""What a firmware folder holds: name, size and MD5 digest of every file,
hidden ones included, so that a leftover download shows.

    firmware_folder.py DIR      prints one "NAME SIZE DIGEST" line a file

A folder that does not exist holds nothing.
"""
import hashlib
import os
import sys


def md5_of(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def folder_state(folder):
    if not os.path.isdir(folder):
        return []
    state = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            state.append((name, os.path.getsize(path), md5_of(path)))
    return state


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: firmware_folder.py DIR")
    for entry in folder_state(sys.argv[1]):
        print("%s %d %s" % entry)
