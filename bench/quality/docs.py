# SPDX-License-Identifier: Apache-2.0
"""Rewrites the measured parts of docs/quality.md: the tables of every set and the contact sheets.

The prose around them is written by hand; each generated part sits between <!-- quality:NAME --> and
<!-- /quality:NAME --> and is replaced whole. The sheets come from the tune half and the simple set only:
the held-out half is reported as figures and never looked at picture by picture.
"""
import os
import re
import subprocess

from PIL import Image

SETS = [("heldout", 0), ("simple", 10), ("tune", 10)]
SHEET_WIDTH = 1000


def replace(text, name, body):
    pattern = re.compile(r"(<!-- quality:%s -->\n).*?(<!-- /quality:%s -->)" % (name, name), re.S)
    if not pattern.search(text):
        raise SystemExit("docs/quality.md has no <!-- quality:%s --> ... <!-- /quality:%s --> part" % (name, name))
    return pattern.sub(lambda m: m.group(1) + body + m.group(2), text)


def small_jpeg(png, jpeg):
    im = Image.open(png).convert("RGB")
    if im.width > SHEET_WIDTH:
        im = im.resize((SHEET_WIDTH, round(im.height * SHEET_WIDTH / im.width)), Image.Resampling.LANCZOS)
    im.save(jpeg, quality=80, optimize=True)


def write(measure, root):
    path = os.path.join(root, "docs", "quality.md")
    with open(path) as f:
        text = f.read()
    commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    sheets = []
    for name, count in SETS:
        table, refused, _, made = measure(name, count)
        body = table
        for model, why in refused.items():
            body += "\nThe %s model is not measured here yet (%s).\n" % (model, why)
        text = replace(text, name, body)
        for png in made:
            model = os.path.basename(png)[len("misses-"):-len(".png")]
            jpeg = "quality-misses-%s-%s.jpg" % (name, model)
            small_jpeg(png, os.path.join(root, "docs", jpeg))
            sheets.append((name, model, jpeg))
    listing = ""
    for name, model, jpeg in sheets:
        what = {"tune": "the tune half", "simple": "the simple set"}[name]
        listing += ("\nThe %s model's worst misses on %s:\n\n![worst misses of the %s model on %s](%s)\n"
                    % (model, what, model, what, jpeg))
    text = replace(text, "sheets", listing)
    text = replace(text, "commit", "Measured at `%s` by `bench/quality/run --docs`.\n" % commit)
    with open(path, "w") as f:
        f.write(text)
    print("rewrote", os.path.relpath(path, root), "and", len(sheets), "sheets")
