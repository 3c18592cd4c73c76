# SPDX-License-Identifier: Apache-2.0
"""Contact sheet of a cropper's worst misses: the picture with the crops drawn, its saliency map beside.

Green: the object's box (the truth). Red: libFindRect's crop. Blue: smartcrop.js's crop, for comparison.
"""
from PIL import Image, ImageDraw

TILE = 260          # the picture's long side in the sheet
LABEL = 16
GREEN, RED, BLUE = (0, 230, 0), (255, 40, 40), (60, 140, 255)
BEST = "best possible crop"


def draw_boxes(im, scale, boxes):
    d = ImageDraw.Draw(im)
    for (x, y, w, h), colour in boxes:
        d.rectangle([x * scale, y * scale, (x + w) * scale - 1, (y + h) * scale - 1], outline=colour, width=2)


def tile(path, saliency_path, boxes):
    im = Image.open(path).convert("RGB")
    scale = TILE / max(im.size)
    im = im.resize((round(im.width * scale), round(im.height * scale)), Image.Resampling.BILINEAR)
    draw_boxes(im, scale, boxes)
    out = Image.new("RGB", (2 * TILE + 8, TILE), (32, 32, 32))
    out.paste(im, (0, 0))
    if saliency_path:
        sal = Image.open(saliency_path).convert("RGB").resize(im.size, Image.Resampling.NEAREST)
        draw_boxes(sal, scale, boxes)
        out.paste(sal, (TILE + 8, 0))
    return out


def worst(table, label, pictures, paths, saliency_dir, count, out_path):
    """The count (picture, ratio) pairs where label keeps the least of what a crop of its size could keep,
    worst first, one picture at most twice (a box that no crop of the ratio holds whole is no miss)."""
    best = {(r["picture"], r["ratio"]): r["containment"] for r in table if r["tool"] == BEST}
    peer = {(r["picture"], r["ratio"]): r for r in table if r["tool"] == "smartcrop.js"}
    mine = sorted((r for r in table if r["tool"] == label),
                  key=lambda r: (r["containment"] - best.get((r["picture"], r["ratio"]), 1.0), r["picture"], r["ratio"]))
    chosen, seen = [], {}
    for r in mine:
        if seen.get(r["picture"], 0) < 2:
            chosen.append(r)
            seen[r["picture"]] = seen.get(r["picture"], 0) + 1
        if len(chosen) == count:
            break
    columns = 2
    rows = (len(chosen) + columns - 1) // columns
    cell_w, cell_h = 2 * TILE + 8, TILE + LABEL + 8
    sheet = Image.new("RGB", (columns * cell_w + (columns - 1) * 16, max(1, rows) * cell_h), (16, 16, 16))
    d = ImageDraw.Draw(sheet)
    for i, r in enumerate(chosen):
        other = peer.get((r["picture"], r["ratio"]))
        boxes = [(r["box"], GREEN), (r["crop"], RED)] + ([(other["crop"], BLUE)] if other else [])
        sal = None
        if saliency_dir:
            sal = "%s/%s.png" % (saliency_dir, r["picture"].rsplit(".", 1)[0])
        x0, y0 = (i % columns) * (cell_w + 16), (i // columns) * cell_h
        sheet.paste(tile(paths[r["picture"]], sal, boxes), (x0, y0))
        text = "%s %s  %s %.2f" % (r["picture"], r["ratio"], label.split()[-1], r["containment"])
        if other:
            text += "  smartcrop.js %.2f" % other["containment"]
        d.text((x0 + 2, y0 + TILE + 3), text, fill=(230, 230, 230))
    sheet.save(out_path)
    return out_path
