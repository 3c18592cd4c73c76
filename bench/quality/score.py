# SPDX-License-Identifier: Apache-2.0
"""Containment of the object's box in each crop, and the tables of mean containment, hit rate and rank."""
import csv
import json

from croppers import RATIOS, largest_crop

HIT = 0.9


def containment(box, crop):
    bx, by, bw, bh = box
    x, y, w, h = crop
    iw = max(0, min(bx + bw, x + w) - max(bx, x))
    ih = max(0, min(by + bh, y + h) - max(by, y))
    return iw * ih / (bw * bh)


def rows(pictures, results):
    """One row per picture, ratio and cropper; ratios that leave no choice are skipped."""
    out = []
    for p in pictures:
        for ratio in RATIOS:
            if largest_crop(p["width"], p["height"], ratio) is None:
                continue
            for tool, found in results.items():
                crop = found[p["name"]][ratio]
                c = containment(p["box"], crop)
                out.append({"picture": p["name"], "width": p["width"], "height": p["height"], "ratio": ratio,
                            "tool": tool, "crop": crop, "box": p["box"], "containment": round(c, 6),
                            "hit": c >= HIT})
    return out


def summary(table, tools, unranked=()):
    """{tool: {ratio or "all": (count, mean containment, hit rate, rank)}}, ranked by mean containment."""
    stats = {t: {} for t in tools}
    for key in RATIOS + ["all"]:
        for t in tools:
            sel = [r for r in table if r["tool"] == t and (key == "all" or r["ratio"] == key)]
            if sel:
                mean = sum(r["containment"] for r in sel) / len(sel)
                hits = sum(r["hit"] for r in sel) / len(sel)
                stats[t][key] = [len(sel), mean, hits, 0]
        ranked = [t for t in tools if key in stats[t] and t not in unranked]
        means = sorted({round(stats[t][key][1], 3) for t in ranked}, reverse=True)
        for t in ranked:
            if key in stats[t]:
                stats[t][key][3] = means.index(round(stats[t][key][1], 3)) + 1
    return stats


def peer_target(stats, peers, margin=0.03):
    """{ratio: (mean, hit rate)} a model must reach: the best peer's mean + margin, the best peer's hit rate."""
    target = {}
    for k in RATIOS + ["all"]:
        have = [stats[t][k] for t in peers if k in stats.get(t, {})]
        if have:
            target[k] = (max(v[1] for v in have) + margin, max(v[2] for v in have))
    return target


def meets(stats, tool, target):
    """The ratios at which tool reaches the target, and those at which it does not."""
    good, short = [], []
    for k in RATIOS:
        if k in target and k in stats.get(tool, {}):
            ok = stats[tool][k][1] >= target[k][0] - 1e-9 and stats[tool][k][2] >= target[k][1] - 1e-9
            (good if ok else short).append(k)
    return good, short


def markdown(stats, tools, title, target=None, target_label=None, missing=None):
    keys = RATIOS + ["all"]
    counts = sorted({stats[tools[0]][k][0] for k in RATIOS if k in stats[tools[0]]})
    lines = ["%s: mean containment / hit rate (rank by mean), %s pictures a ratio" % (
        title, "-".join(str(c) for c in (counts[0], counts[-1]) if c) if counts[0] != counts[-1] else counts[0])]
    lines.append("")
    lines.append("| cropper | " + " | ".join(k if k != "all" else "all six" for k in keys) + " |")
    lines.append("|---" * (len(keys) + 1) + "|")
    for t in tools:
        cells = []
        for k in keys:
            if k in stats[t]:
                n, mean, hits, rank = stats[t][k]
                cells.append("%.3f / %d %%" % (mean, round(100 * hits)) + (" (%d)" % rank if rank else ""))
            else:
                cells.append("-")
        lines.append("| %s | %s |" % (t if stats[t][k][3] or k != "all" else "*%s*" % t, " | ".join(cells)))
    for t, why in (missing or {}).items():
        lines.append("| %s | %s |" % (t, " | ".join(["not measured"] + [""] * (len(keys) - 1))))
    if target:
        lines.append("| *%s* | %s |" % (target_label, " | ".join(
            "%.3f / %d %%" % (target[k][0], round(100 * target[k][1])) if k in target else "-" for k in keys)))
    return "\n".join(lines) + "\n"


def write_rows(table, csv_path, json_path):
    with open(json_path, "w") as f:
        json.dump(table, f, indent=0)
    with open(csv_path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["picture", "width", "height", "ratio", "tool", "x", "y", "w", "h",
                    "box_x", "box_y", "box_w", "box_h", "containment", "hit"])
        for r in table:
            w.writerow([r["picture"], r["width"], r["height"], r["ratio"], r["tool"], *r["crop"], *r["box"],
                        r["containment"], int(r["hit"])])
