# SPDX-License-Identifier: Apache-2.0
"""The benchmark's pictures: photographic cutouts pasted on photographs, with the cutout's box as the truth.

Two sets, each drawn from one fixed seed so that every run makes the same pictures:
  realistic  240 pictures: a tuxpaint stamp (stamps.txt) on a piece of a mate-backgrounds nature photograph,
             split once into a tune half and a held-out half (same mix of sizes in each)
  simple      60 pictures: a stamp on a flat, a gradient or a strongly blurred ground
Every choice is drawn first, in order, from one random.Random (its sequence is fixed across Python versions);
only then are the pictures rendered, in parallel. The manifests (bench/quality/sets/*.json) are committed:
a run that draws anything else fails instead of silently measuring other pictures.
"""
import json
import multiprocessing
import os
import random

import numpy as np
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP_ROOT = "usr/share/tuxpaint/stamps"
BACKGROUNDS = "/usr/share/backgrounds/mate/nature"
REGULAR_SIZES = [(1200, 800), (800, 1200), (1600, 900), (900, 1600), (1000, 1000)]
LARGE_SIZE = (4000, 3000)
REALISTIC_COUNT = 240   # 46 of each regular size and 10 large ones
LARGE_COUNT = 10
SIMPLE_COUNT = 60
MIN_SHARE, MAX_SHARE = 0.04, 0.25   # the object's box, as a share of the picture's area
MAX_UPSCALE = 4.0                   # a stamp enlarged more than this turns into a blur, not a photograph
FIT = 0.92                          # the object's box at most this share of either side
JPEG_QUALITY = 90
SEEDS = {"realistic": 22, "simple": 2022}


def stamp_list():
    with open(os.path.join(HERE, "stamps.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def backgrounds():
    return sorted(n for n in os.listdir(BACKGROUNDS) if n.endswith(".jpg"))


def alpha_box(alpha, threshold=128):
    """(x, y, w, h) of the pixels whose alpha is at least the threshold."""
    ys = np.nonzero((alpha >= threshold).any(axis=1))[0]
    xs = np.nonzero((alpha >= threshold).any(axis=0))[0]
    return int(xs[0]), int(ys[0]), int(xs[-1] - xs[0] + 1), int(ys[-1] - ys[0] + 1)


def stamp_boxes(stamp_dir, names):
    boxes = {}
    for name in names:
        alpha = np.asarray(Image.open(os.path.join(stamp_dir, STAMP_ROOT, name)).convert("RGBA"))[:, :, 3]
        boxes[name] = alpha_box(alpha)
    return boxes


def edge_biased(rng):
    """A position in 0..1 that falls near the ends more often than near the middle."""
    v = rng.uniform(-1.0, 1.0)
    return 0.5 + 0.5 * (1.0 if v >= 0 else -1.0) * abs(v) ** 0.5


def draw_object(rng, names, boxes, width, height):
    """Stamp, scale and place: the object's box share in [MIN_SHARE, MAX_SHARE], inside the picture."""
    area = width * height
    while True:
        name = names[rng.randrange(len(names))]
        bw, bh = boxes[name][2], boxes[name][3]
        fit = min(FIT * width / bw, FIT * height / bh, MAX_UPSCALE)
        top = min(MAX_SHARE, fit * fit * bw * bh / area)
        if top < MIN_SHARE:
            continue  # too small to enlarge that much, or too long to fit: another stamp
        share = rng.uniform(MIN_SHARE, top)
        scale = (share * area / (bw * bh)) ** 0.5
        ow, oh = max(1, round(bw * scale)), max(1, round(bh * scale))
        x = round(edge_biased(rng) * (width - ow))
        y = round(edge_biased(rng) * (height - oh))
        return {"stamp": name, "scale": round(scale, 6), "place": [x, y]}


def plan(kind, stamp_dir):
    rng = random.Random(SEEDS[kind])
    names = stamp_list()
    boxes = stamp_boxes(stamp_dir, names)
    grounds = backgrounds()
    if kind == "realistic":
        sizes = [s for s in REGULAR_SIZES for _ in range((REALISTIC_COUNT - LARGE_COUNT) // len(REGULAR_SIZES))]
        sizes += [LARGE_SIZE] * LARGE_COUNT
        prefix, count = "r", REALISTIC_COUNT
    else:
        sizes = [REGULAR_SIZES[i % len(REGULAR_SIZES)] for i in range(SIMPLE_COUNT)]
        prefix, count = "s", SIMPLE_COUNT
    rng.shuffle(sizes)
    pictures = []
    for i in range(count):
        width, height = sizes[i]
        picture = {"name": "%s%03d.jpg" % (prefix, i), "width": width, "height": height}
        if kind == "realistic":
            picture["ground"] = {"kind": "photo", "photo": grounds[rng.randrange(len(grounds))],
                                 "flip": rng.random() < 0.5, "zoom": round(rng.uniform(0.55, 1.0), 6),
                                 "at": [round(rng.random(), 6), round(rng.random(), 6)]}
        else:
            style = ("flat", "gradient", "blurred")[i % 3]
            ground = {"kind": style}
            if style == "flat":
                ground["colour"] = [rng.randrange(30, 226) for _ in range(3)]
            elif style == "gradient":
                ground["colours"] = [[rng.randrange(20, 236) for _ in range(3)] for _ in range(2)]
                ground["angle"] = round(rng.uniform(0.0, 360.0), 3)
            else:
                ground.update({"photo": grounds[rng.randrange(len(grounds))], "flip": rng.random() < 0.5,
                               "zoom": round(rng.uniform(0.55, 1.0), 6),
                               "at": [round(rng.random(), 6), round(rng.random(), 6)]})
            picture["ground"] = ground
        picture.update(draw_object(rng, names, boxes, width, height))
        pictures.append(picture)
    if kind == "realistic":
        # One fixed split, the same mix of sizes in each half.
        by_size = {}
        for p in pictures:
            by_size.setdefault((p["width"], p["height"]), []).append(p)
        for size in sorted(by_size):
            group = by_size[size]
            order = list(range(len(group)))
            rng.shuffle(order)
            for rank, j in enumerate(order):
                group[j]["split"] = "tune" if rank % 2 == 0 else "heldout"
    return pictures


def photo_ground(ground, width, height):
    im = Image.open(os.path.join(BACKGROUNDS, ground["photo"])).convert("RGB")
    if ground["flip"]:
        im = im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    # The largest piece of the photograph with the picture's shape, zoomed in, at a drawn place.
    pw, ph = im.size
    cw = min(pw, ph * width / height) * ground["zoom"]
    ch = cw * height / width
    x = (pw - cw) * ground["at"][0]
    y = (ph - ch) * ground["at"][1]
    return im.resize((width, height), Image.Resampling.LANCZOS, box=(x, y, x + cw, y + ch))


def render_ground(ground, width, height):
    if ground["kind"] == "photo":
        return photo_ground(ground, width, height)
    if ground["kind"] == "flat":
        return Image.new("RGB", (width, height), tuple(ground["colour"]))
    if ground["kind"] == "gradient":
        a = np.deg2rad(ground["angle"])
        yy, xx = np.mgrid[0:height, 0:width].astype(np.float64)
        t = (xx / width - 0.5) * np.cos(a) + (yy / height - 0.5) * np.sin(a)
        t = (t - t.min()) / (t.max() - t.min())
        c0, c1 = np.array(ground["colours"][0], np.float64), np.array(ground["colours"][1], np.float64)
        rgb = c0 + (c1 - c0) * t[:, :, None]
        return Image.fromarray(np.round(rgb).astype(np.uint8), "RGB")
    im = photo_ground(ground, width, height)
    return im.filter(ImageFilter.GaussianBlur(0.03 * min(width, height)))


def render(job):
    picture, stamp_dir, out_dir = job
    width, height = picture["width"], picture["height"]
    ground = render_ground(picture["ground"], width, height)
    stamp = Image.open(os.path.join(stamp_dir, STAMP_ROOT, picture["stamp"])).convert("RGBA")
    margin = 4  # room for the feathered edge
    scale = picture["scale"]
    pad = int(margin / scale) + 2
    padded = Image.new("RGBA", (stamp.width + 2 * pad, stamp.height + 2 * pad), (0, 0, 0, 0))
    padded.paste(stamp, (pad, pad))
    stamp = padded
    bx, by, bw, bh = alpha_box(np.asarray(stamp)[:, :, 3])
    src = (bx - margin / scale, by - margin / scale, bx + bw + margin / scale, by + bh + margin / scale)
    ow, oh = round(bw * scale) + 2 * margin, round(bh * scale) + 2 * margin
    # Resampled with premultiplied alpha, so no dark fringe from the transparent pixels' colour.
    obj = stamp.convert("RGBa").resize((ow, oh), Image.Resampling.LANCZOS, box=src).convert("RGBA")
    feather = max(0.8, 0.0012 * min(width, height))
    alpha = obj.getchannel("A").filter(ImageFilter.GaussianBlur(feather))
    obj.putalpha(alpha)
    x, y = picture["place"]
    layer = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    layer.paste(obj, (x - margin, y - margin))
    composite = Image.alpha_composite(ground.convert("RGBA"), layer).convert("RGB")
    composite.save(os.path.join(out_dir, picture["name"]), quality=JPEG_QUALITY)
    return picture["name"], alpha_box(np.asarray(layer)[:, :, 3])


def manifest_path(kind):
    return os.path.join(HERE, "sets", kind + ".json")


def generate(kind, stamp_dir, out_dir, jobs, write_manifest=False):
    """Renders the set into out_dir (skipped when already there), returns its manifest."""
    os.makedirs(out_dir, exist_ok=True)
    done = os.path.join(out_dir, "manifest.json")
    committed = manifest_path(kind)
    if os.path.exists(done) and os.path.exists(committed) and not write_manifest:
        with open(done) as a, open(committed) as b:
            if a.read() == b.read():
                return json.loads(open(committed).read())
    pictures = plan(kind, stamp_dir)
    with multiprocessing.Pool(jobs) as pool:
        boxes = dict(pool.map(render, [(p, stamp_dir, out_dir) for p in pictures], chunksize=1))
    for p in pictures:
        p["box"] = list(boxes[p["name"]])
    text = json.dumps({"set": kind, "seed": SEEDS[kind], "pictures": pictures}, indent=1) + "\n"
    if write_manifest:
        os.makedirs(os.path.dirname(committed), exist_ok=True)
        with open(committed, "w") as f:
            f.write(text)
    elif not os.path.exists(committed) or open(committed).read() != text:
        raise SystemExit("the %s set drawn here differs from %s: the generator, its sources (stamps.txt, "
                         "the stamps, mate-backgrounds) or Pillow changed; if on purpose, rerun with "
                         "--write-manifest and commit the manifest" % (kind, committed))
    with open(done, "w") as f:
        f.write(text)
    return json.loads(text)
