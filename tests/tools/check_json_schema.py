#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Runs the findrect tool with --json on real files and holds every line it
prints against docs/findrect-output-2.schema.json, then checks that the schema
refuses what a script must not receive (schema 1's flat line, a crop without
its rectangle, a failure that also claims crops).

    check_json_schema.py TOOL SCHEMA DATA_DIR WORK_DIR
"""
import json
import os
import subprocess
import sys

import jsonschema


def main():
    tool, schema_path, data, work = sys.argv[1:5]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    os.makedirs(work, exist_ok=True)
    broken = os.path.join(work, "broken.jpg")
    with open(broken, "wb") as f:
        f.write(b"\xff\xd8 not really a JPEG")
    overlay = os.path.join(work, "overlay.png")
    runs = [
        [tool, "--json", os.path.join(data, "coffee.png"), os.path.join(data, "astronaut.png"), broken],
        [tool, "--json", "--aspect", "16:9,4x5", "--aspect", "9:16", "--aspect", "1:1",
         "--draw", overlay, os.path.join(data, "chelsea.png")],
        [tool, "--json", "--model", "photo", "--aspect", "2:3", "--crop", os.path.join(work, "crop.jpg"),
         os.path.join(data, "rocket.jpg")],
        [tool, "--json", "--size", "320x240,600x600", "-o", os.path.join(work, "thumb-{size}.jpg"),
         os.path.join(data, "rocket.jpg")],
        [tool, "--json", "--no-enlarge", "--size", "600x600", "-o", os.path.join(work, "small.jpg"),
         os.path.join(data, "rocket.jpg")],
    ]
    failures = 0
    lines = 0
    expected = 7
    for args in runs:
        proc = subprocess.run(args, capture_output=True, text=True, check=False)
        if "--no-enlarge" in args and '"exact":false' not in proc.stdout and proc.returncode == 0:
            print(f"{args}: a thumbnail smaller than asked does not say so: {proc.stdout}")
            failures += 1
        if "--size" in args and "built without resizing" in proc.stderr:
            expected -= 1  # a build without the extra formats makes no thumbnails
            continue
        if proc.returncode not in (0, 1):
            print(f"{args}: exit {proc.returncode}: {proc.stderr}")
            failures += 1
        for line in proc.stdout.splitlines():
            lines += 1
            errors = list(validator.iter_errors(json.loads(line)))
            for e in errors:
                print(f"{args}: {line}\n  {e.message} at {list(e.absolute_path)}")
            failures += len(errors)
    if lines != expected:
        print(f"expected {expected} lines in all, got {lines}")
        failures += 1

    crop = {"aspect": "16:9", "x": 0, "y": 344, "width": 4000, "height": 2250, "kept": True, "outputs": {}}
    good = {"file": "a.jpg", "picture": {"width": 4000, "height": 3000, "orientation": 6},
            "coordinates": "upright", "model": "photo", "focus": {"x": 2000, "y": 1500}, "crops": [crop], "outputs": {}}
    refused = [
        {"file": "a.jpg", "width": 4000, "height": 3000, "x": 500, "y": 0, "side": 3000},
        dict(good, crops=[{k: v for k, v in crop.items() if k != "height"}]),
        dict(good, crops=[dict(crop, aspect="16/9")]),
        dict(good, crops=[]),
        {"file": "b.jpg", "error": "cannot decode", "crops": [crop]},
        {"file": "b.jpg", "error": ""},
        dict(good, coordinates="sideways"),
        dict(good, model="best"),
        {k: v for k, v in good.items() if k != "model"},
        dict(good, picture={"width": 4000, "height": 3000, "orientation": 9}),
        # A thumbnail that does not say whether it is the size asked.
        dict(good, thumbnails=[{"size": "320x320", "crop": {"x": 0, "y": 0, "width": 300, "height": 300},
                                "width": 300, "height": 300, "file": "t.jpg"}]),
    ]
    if not validator.is_valid(good):
        print("the schema refuses a good line")
        failures += 1
    for bad in refused:
        if validator.is_valid(bad):
            print(f"the schema accepts {bad}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
