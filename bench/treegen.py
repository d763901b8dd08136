#!/usr/bin/env python3
"""A drive-like folder tree for the disk benchmarks, the same for the same seed.

    treegen.py DIR [--seed N] [--entries N]

About 300,000 entries by default: folders several levels deep below a dozen top-level folders,
files of 0 bytes to a few megabytes (sparse, so the tree costs inodes, not disk space), about
3 % of names that are junk in mixed case and about 2 % near misses that are not, hidden
dot-folders, symbolic links to folders (one of them to an ancestor, one with a junk name),
symbolic links to files and a hard link. Prints a summary when done.
"""
import argparse
import math
import os
import random

TOP = ["WINDOWS", "Program Files", "My Documents", "Documents and Settings", "TEMP", "games",
       "src", "backup", "Downloads", "drivers", "RECYCLED", "msdownld.tmp", "Inetpub", "dev"]
HIDDEN = [".cache", ".git", ".config", ".thumbnails", ".local", ".svn"]
EXTENSIONS = ["txt", "dll", "exe", "ini", "doc", "jpg", "htm", "bmp", "sys", "vxd", "hlp", "cab",
              "inf", "gif", "png", "c", "h", "cpp", "log", "dat", "wav", "mid", "xls", "zip",
              "ttf", "ocx", "js", "css", "pdf", "mp3", "pas", "bat", "com", "drv", "pif", "lnk"]
SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "ze", "qu", "ri", "po", "wa", "xe",
             "bo", "fa", "gi", "hu", "ja", "dy", "win", "sys", "set", "up", "net", "doc", "img"]
# Junk names the cleaner must find, each a maker of one name.
JUNK = [
    lambda r, s: f"{s}.tmp", lambda r, s: "mscreate.dir", lambda r, s: f"{s}.$$$",
    lambda r, s: f"{s}.gid", lambda r, s: f"{s}.shd", lambda r, s: f"{s}.---",
    lambda r, s: f"{s}.001", lambda r, s: f"{s}.002", lambda r, s: f"{s}.~mp",
    lambda r, s: "~mssetup.t", lambda r, s: f"~${s}.doc", lambda r, s: f"{s}.wbk",
    lambda r, s: f"{s}.~", lambda r, s: f"~.{s}", lambda r, s: f"~{s}.{r.choice(EXTENSIONS)}",
    lambda r, s: f"{s}.old", lambda r, s: f"{s}.bkp", lambda r, s: f"{s}.diz",
    lambda r, s: f"{s}.syd", lambda r, s: f"{s}.${s[:2]}", lambda r, s: f"{s}.fts",
    lambda r, s: f"{s}.dmp", lambda r, s: f"{s}.chk", lambda r, s: f"{s}.bad",
    lambda r, s: "winzip.log", lambda r, s: "rbbad.cab", lambda r, s: f"ff{s}.tmp",
    lambda r, s: f"fff{s}.tmp{r.choice('xyz1')}",
]
# Names one step from a junk name that must not match.
NEAR = [
    lambda r, s: f"{s}.tmpl", lambda r, s: f"{s}.tm", lambda r, s: f"{s}tmp",
    lambda r, s: "mscreate.dirx", lambda r, s: f"x{s}mscreate.dir", lambda r, s: f"{s}.0011",
    lambda r, s: f"{s}.00", lambda r, s: f"{s}.oldx", lambda r, s: f"{s}_old",
    lambda r, s: "winzip.logs", lambda r, s: f"{s}winzip.log", lambda r, s: f"~{s}",
    lambda r, s: f"ff{s}.tmpx", lambda r, s: f"{s}.chkx", lambda r, s: f"{s}-chk",
    lambda r, s: "~mssetup.tx", lambda r, s: f"{s}.wbk2", lambda r, s: f"{s}$.dmp1",
    lambda r, s: "rbbad.cabx", lambda r, s: f"{s}.bak", lambda r, s: f"{s}.~mpx",
]


def mixed_case(r, name):
    style = r.random()
    if style < 0.4:
        return name
    if style < 0.7:
        return name.upper()
    return "".join(c.upper() if r.random() < 0.5 else c for c in name)


def stem(r):
    return "".join(r.choice(SYLLABLES) for _ in range(r.randint(1, 4))) + (
        str(r.randint(0, 999)) if r.random() < 0.3 else "")


def size(r):
    if r.random() < 0.05:
        return 0
    return int(math.exp(r.uniform(0, math.log(4 * 1024 * 1024))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--seed", type=int, default=1998)
    parser.add_argument("--entries", type=int, default=300000)
    args = parser.parse_args()
    r = random.Random(args.seed)
    root = os.path.abspath(args.dir)
    os.makedirs(root, exist_ok=True)

    folders = []           # relative paths
    used = {"": set()}     # names in use per folder, folded
    def add_name(parent, name):
        taken = used.setdefault(parent, set())
        base, n = name, 1
        while name.lower() in taken:
            n += 1
            name = f"{base}{n}" if "." not in base else base.replace(".", f"{n}.", 1)
        taken.add(name.lower())
        return name

    for name in TOP:
        folders.append(add_name("", name))
    n_folders = args.entries // 12
    while len(folders) < n_folders:
        parent = r.choice(folders)
        name = r.choice(HIDDEN) if r.random() < 0.01 else mixed_case(r, stem(r))
        folders.append(os.path.join(parent, add_name(parent, name)))
    for folder in folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)

    junk = near = files = 0
    n_files = args.entries - len(folders) - 300
    for _ in range(n_files):
        parent = folders[min(int(r.expovariate(1.0) * len(folders) / 4), len(folders) - 1)] \
            if r.random() < 0.3 else r.choice(folders)
        roll = r.random()
        if roll < 0.03:
            name, junk = mixed_case(r, r.choice(JUNK)(r, stem(r))), junk + 1
        elif roll < 0.05:
            name, near = mixed_case(r, r.choice(NEAR)(r, stem(r))), near + 1
        else:
            name = mixed_case(r, f"{stem(r)}.{r.choice(EXTENSIONS)}")
        name = add_name(parent, name)
        with open(os.path.join(root, parent, name), "wb") as f:
            f.truncate(size(r))
        files += 1

    for i in range(250):
        parent, target = r.choice(folders), r.choice(folders)
        name = add_name(parent, f"Shortcut to {os.path.basename(target)}")
        os.symlink(os.path.relpath(os.path.join(root, target), os.path.join(root, parent)),
                   os.path.join(root, parent, name))
    links = 250
    deep = max(folders, key=lambda f: f.count(os.sep))
    os.symlink(os.path.join(*[".."] * (deep.count(os.sep) + 1)),
               os.path.join(root, deep, add_name(deep, "loop to the root")))
    os.symlink("..", os.path.join(root, "WINDOWS", add_name("WINDOWS", "backup.old")))
    for i in range(40):
        parent = r.choice(folders)
        target = os.path.join(root, parent, add_name(parent, f"target{i}.dat"))
        with open(target, "wb") as f:
            f.truncate(size(r))
        os.symlink(os.path.basename(target),
                   os.path.join(root, parent, add_name(parent, f"link{i}.tmp" if i % 4 == 0
                                                         else f"link{i}.txt")))
    big = os.path.join(root, "WINDOWS", add_name("WINDOWS", "shared.dat"))
    with open(big, "wb") as f:
        f.truncate(3 * 1024 * 1024)
    os.link(big, os.path.join(root, "Program Files", add_name("Program Files", "shared.dat")))

    files += 40 + 2            # link targets, the shared file and its hard link
    links += 2 + 40            # the loop, backup.old, the links to files
    print(f"{root}: {len(folders) + files + links} entries: {len(folders)} folders, {files} files "
          f"(about {junk} junk names, {near} near misses, one hard link), {links} symbolic "
          f"links, seed {args.seed}")


if __name__ == "__main__":
    main()
