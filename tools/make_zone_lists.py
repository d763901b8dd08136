#!/usr/bin/env python3
"""Writes the zone lists of Veltrane's IE Spy Ads panel.

    python3 tools/make_zone_lists.py --easylist FILE --easyprivacy FILE --adult FILE --out DIR

IE Spy Ads (ie-ads.reg, ie-ads-uninst.reg) holds every site that a domain-only rule
("||domain^", nothing after it) of EasyList or EasyPrivacy blocks whole, less the sites that an
exception rule ("@@||domain^") lets through; IP addresses are left out, since the zone map takes
host names only. The adult sites (adult.reg, adult-uninst.reg) are our own short list, one site
a line, "#" starting a comment. Adding a site writes its Restricted Sites entry under the
current user's ZoneMap\\Domains key; removing deletes that key again. The files are REGEDIT4,
plain ASCII with CR LF line ends, sites sorted.
"""

import argparse
import os
import re
import sys

ZONE_KEY = ("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"
            "\\Internet Settings\\ZoneMap\\Domains")
RESTRICTED_SITES = 4

BLOCK_RULE = re.compile(r"^\|\|([a-z0-9.-]+)\^$", re.IGNORECASE)
EXCEPTION_RULE = re.compile(r"^@@\|\|([a-z0-9.-]+)\^(\$.*)?$", re.IGNORECASE)
LABEL = re.compile(r"^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$")


def host_name(text):
    """The site as a lower-case host name with at least two labels, or None."""
    name = text.strip().lower()
    labels = name.split(".")
    if len(labels) < 2 or len(name) > 253:
        return None
    if not all(LABEL.match(label) for label in labels):
        return None
    if all(label.isdigit() for label in labels):
        return None
    return name


def filter_list_sites(paths):
    blocked, allowed = set(), set()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as rules:
            for line in rules:
                line = line.strip()
                for rule, found in ((BLOCK_RULE, blocked), (EXCEPTION_RULE, allowed)):
                    match = rule.match(line)
                    if match:
                        name = host_name(match.group(1))
                        if name:
                            found.add(name)
    return sorted(blocked - allowed)


def curated_sites(path):
    sites = set()
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            name = host_name(text)
            if not name:
                sys.exit(f"{path}, line {number}: \"{text}\" is not a host name")
            sites.add(name)
    return sorted(sites)


def write(path, lines):
    with open(path, "w", encoding="ascii", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


def write_lists(out_dir, base, title, about, sites):
    header = [f"; {title}: {len(sites)} sites for Internet Explorer's Restricted Sites zone."]
    header += [f"; {line}" for line in about]
    add = ["REGEDIT4", ""] + header + [""]
    remove = ["REGEDIT4", ""] + header + ["; This file takes them out of the zone again.", ""]
    for site in sites:
        add += [f"[{ZONE_KEY}\\{site}]", f"\"*\"=dword:{RESTRICTED_SITES:08x}", ""]
        remove += [f"[-{ZONE_KEY}\\{site}]", ""]
    write(os.path.join(out_dir, f"{base}.reg"), add)
    write(os.path.join(out_dir, f"{base}-uninst.reg"), remove)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--easylist", required=True)
    parser.add_argument("--easyprivacy", required=True)
    parser.add_argument("--adult", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    ads = filter_list_sites([args.easylist, args.easyprivacy])
    if not ads:
        sys.exit(f"no domain-only rules found in {args.easylist} and {args.easyprivacy}")
    write_lists(args.out, "ie-ads", "IE Spy Ads", [
        "The advertising and tracking sites that EasyList and EasyPrivacy block whole",
        "(their domain-only rules), as Debian's package webext-ublock-origin-firefox ships them.",
        "EasyList and EasyPrivacy: https://easylist.to/, by The EasyList authors,",
        "licensed GPL-3+ or CC-BY-SA-3.0+.",
    ], ads)
    write_lists(args.out, "adult", "Adult Sites", [
        "A short list of well-known adult sites kept with Veltrane.",
    ], curated_sites(args.adult))


if __name__ == "__main__":
    main()
