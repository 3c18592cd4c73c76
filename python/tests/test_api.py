# SPDX-License-Identifier: Apache-2.0
"""findrect's Python API: the same crops as the tool through every input, its errors, its threads."""

from __future__ import annotations

import io
import re
import subprocess
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest
from PIL import Image, ImageOps

import findrect
from conftest import DATA, SAMPLES, SOURCE, make_picture, run_tool, tool_crop


def as_rect(c: findrect.Crop) -> tuple:
    return (c.x, c.y, c.width, c.height)


def strided_view(data: bytes) -> memoryview:
    """The bytes as every other byte of a larger buffer: a memoryview that is not contiguous."""
    spread = bytearray(2 * len(data))
    spread[::2] = data
    return memoryview(spread)[::2]


INPUTS = {
    "path": lambda p: p,
    "str": lambda p: str(p),
    "bytes": lambda p: p.read_bytes(),
    "memoryview": lambda p: strided_view(p.read_bytes()),
    "pil": lambda p: Image.open(p),
    "numpy": lambda p: np.asarray(Image.open(p).convert("RGB")),
}


ASPECTS = ("1:1", "16:9", "4:5", "3:1")


@pytest.fixture(scope="module")
def tool_results(tool):
    lines = run_tool(tool, "--aspect", ",".join(ASPECTS), *(str(DATA / s) for s in SAMPLES))
    return {Path(r["file"]).name: r for r in lines}


@pytest.mark.parametrize("kind", INPUTS)
def test_crops_and_focus_equal_the_tools_for_every_input(kind, tool_results):
    for name in SAMPLES:
        analysis = findrect.analyse(INPUTS[kind](DATA / name))
        expected = tool_results[name]
        got = [dict(c.__dict__, outputs={}) for c in analysis.crops(ASPECTS).values()]
        assert got == expected["crops"], (kind, name)
        assert analysis.focus == (expected["focus"]["x"], expected["focus"]["y"]), (kind, name)
        assert (analysis.width, analysis.height) == (expected["picture"]["width"], expected["picture"]["height"])


def test_files_are_turned_upright_and_pictures_in_memory_are_taken_as_passed(tool, tmp_path):
    upright = make_picture(np.random.default_rng(3), 300, 180)
    stored = np.ascontiguousarray(np.rot90(upright, k=1))  # orientation 6 turns this back clockwise
    exif = Image.Exif()
    exif[0x0112] = 6
    path = tmp_path / "rotated.jpg"
    Image.fromarray(stored).save(path, quality=95, exif=exif.tobytes())
    tool_upright = run_tool(tool, str(path))[0]
    tool_stored = run_tool(tool, "--stored-coordinates", str(path))[0]
    # A file or its bytes: decoded and turned upright by the library, which says so.
    for source in (path, path.read_bytes()):
        analysis = findrect.analyse(source)
        assert (analysis.width, analysis.height, analysis.orientation) == (300, 180, 6)
        assert analysis.coordinates == "upright" and as_rect(analysis.crop()) == tool_crop(tool_upright)
        stored_analysis = findrect.analyse(source, stored_coordinates=True)
        assert stored_analysis.coordinates == "stored"
        assert as_rect(stored_analysis.crop()) == tool_crop(tool_stored)
        assert stored_analysis.focus == (tool_stored["focus"]["x"], tool_stored["focus"]["y"])
    # Pillow's image holds the stored pixels: its crop is in them, so that
    # photo.crop(box) shows the crop; exif_transpose first gives the upright one.
    photo = Image.open(path)
    decoded = np.asarray(photo.convert("RGB"))
    in_memory = findrect.analyse(photo)
    assert (in_memory.width, in_memory.height, in_memory.orientation) == (180, 300, 1)
    assert findrect.crop(photo) == findrect.crop(decoded)
    turned = ImageOps.exif_transpose(photo)
    assert findrect.crop(turned) == findrect.crop(np.asarray(turned.convert("RGB")))


def test_other_formats_decode_through_the_packages_codec_modules(tool, tmp_path):
    # WebP, HEIF and TIFF live in codec modules that the package carries
    # beside its extension; a WebP the tool wrote crops as in the tool.
    webp = tmp_path / "thumb.webp"
    subprocess.run([tool, "--size", "120x90", "-o", str(webp), str(DATA / "rocket.jpg")], check=True, timeout=120)
    expected = tool_crop(run_tool(tool, str(webp))[0])
    assert as_rect(findrect.crop(webp)) == expected
    assert as_rect(findrect.crop(webp.read_bytes())) == expected


def test_strided_and_rgba_arrays_give_the_contiguous_rgb_crop():
    rgb = make_picture(np.random.default_rng(5), 240, 150)
    expected = findrect.crop(rgb)
    rgba = np.dstack([rgb, np.full(rgb.shape[:2], 7, np.uint8)])
    wide = np.zeros((150, 480, 3), np.uint8)
    wide[:, ::2] = rgb
    flipped = np.ascontiguousarray(rgb[::-1, ::-1])[::-1, ::-1]  # negative strides
    planar = np.ascontiguousarray(rgb.transpose(2, 0, 1)).transpose(1, 2, 0)  # channels far apart
    for image in (rgba, wide[:, ::2], flipped, planar, np.asfortranarray(rgb)):
        assert findrect.crop(image) == expected
    assert not planar.flags.c_contiguous and not flipped.flags.c_contiguous
    # Rows with padding after them (a slice of a wider picture) are read in
    # place at their own distance apart: every pixel, as draw shows.
    big = make_picture(np.random.default_rng(6), 333, 150)
    big[:, :240] = rgb
    big_rgba = np.dstack([big, np.zeros(big.shape[:2], np.uint8)])
    for padded in (big[:, :240], big_rgba[:, :240]):
        assert padded.strides[0] > 240 * padded.shape[2] and padded.strides[1] == padded.shape[2]
        assert findrect.crop(padded) == expected
        assert np.array_equal(findrect.draw(padded, (3, 4, 50, 60)), findrect.draw(rgb, (3, 4, 50, 60)))


def test_pil_modes_are_converted_to_rgb():
    rgb = make_picture(np.random.default_rng(9), 200, 120)
    image = Image.fromarray(rgb)
    expected = findrect.crop(rgb)
    assert findrect.crop(image.convert("RGBA")) == expected
    grey = image.convert("L")
    assert findrect.crop(grey) == findrect.crop(np.asarray(grey.convert("RGB")))
    palette = image.convert("P")
    assert findrect.crop(palette) == findrect.crop(np.asarray(palette.convert("RGB")))


def test_crop_box_is_pillows_box():
    image = Image.open(DATA / "coffee.png")
    c = findrect.crop(image)
    assert c.box == (c.x, c.y, c.x + c.width, c.y + c.height)
    assert image.crop(c.box).size == (c.width, c.height)
    with pytest.raises(Exception):
        c.x = 1  # frozen


def test_analysis_maps_equal_the_tools_rasters(tool, tmp_path):
    path = DATA / "coffee.png"
    saliency, segments = tmp_path / "s.png", tmp_path / "g.png"
    run_tool(tool, "--saliency", str(saliency), "--segments", str(segments), str(path))
    a = findrect.analyse(path)
    h, w = a.fused_map.shape
    assert (w, h) == (a.width // a.step, a.height // a.step)
    assert a.planes.shape == (3, h, w) and a.planes.dtype == np.uint8
    assert a.labels.dtype == np.int32 and a.labels.min() == 1 and a.labels.max() == a.region_count
    assert np.array_equal(np.asarray(Image.open(saliency).convert("L")), a.fused_map)
    # The segment picture gives each label its own colour: same partition.
    colours = np.asarray(Image.open(segments).convert("RGB")).astype(np.int64)
    packed = colours[:, :, 0] << 16 | colours[:, :, 1] << 8 | colours[:, :, 2]
    pairs = set(zip(packed.ravel().tolist(), a.labels.ravel().tolist()))
    assert len(pairs) == a.region_count == len(np.unique(packed))


def test_draw_equals_the_tools_overlay(tool, tmp_path):
    for name in ("coffee.png", "rocket.jpg"):
        out = tmp_path / (name + ".overlay.png")
        run_tool(tool, "--draw", str(out), str(DATA / name))
        drawn = findrect.draw(DATA / name, findrect.crop(DATA / name))
        assert drawn.dtype == np.uint8 and drawn.shape[2] == 3
        assert np.array_equal(drawn, np.asarray(Image.open(out).convert("RGB"))), name


def test_draw_clips_a_rectangle_outside_the_picture():
    rgb = make_picture(np.random.default_rng(2), 50, 40)
    drawn = findrect.draw(rgb, (40, 30, 100, 100))
    assert np.array_equal(drawn[:30], rgb[:30]) and np.array_equal(drawn[:, :40], rgb[:, :40])
    assert (drawn[30:32, 40:] == [255, 0, 0]).all()
    assert np.array_equal(findrect.draw(rgb, (60, 0, 5, 5)), rgb)
    for bad in [(0, 0, 2 ** 31, 5), (0, 0, 5), "0,0,5,5", None]:
        with pytest.raises(TypeError, match="crop"):
            findrect.draw(rgb, bad)


def test_hints_lean_and_hold_the_crop():
    rgb = make_picture(np.random.default_rng(11), 400, 150)
    left = findrect.crop(rgb, boosts=[(0, 0, 60, 150)])
    right = findrect.crop(rgb, boosts=[(340, 0, 60, 150, 2.0)])
    assert left.x < right.x
    free = findrect.crop(rgb, "16:9")
    far = (0, 10, 20, 20) if free.x > 0 else (380, 10, 20, 20)  # where the crop alone does not go
    kept = findrect.crop(rgb, "16:9", keep=[far])
    assert kept.kept and kept.x != free.x and kept.x <= far[0] and kept.x + kept.width >= far[0] + 20
    too_wide = findrect.crop(rgb, "16:9", keep=[(0, 0, 400, 10)])
    assert not too_wide.kept
    with pytest.warns(findrect.IgnoredBoostWarning, match=r"\(500, 0, 5, 5\).*400x150"):
        outside = findrect.analyse(rgb, boosts=[(500, 0, 5, 5)])
    assert outside.ignored_boosts == [(500, 0, 5, 5, 1.0)]
    assert outside.crop() == findrect.crop(rgb)


def test_crops_of_several_ratios_come_from_one_analysis():
    rgb = make_picture(np.random.default_rng(12), 320, 200)
    got = findrect.crops(rgb, ("1:1", "16x9", "4:5", "8:5"))
    assert list(got) == ["1:1", "16x9", "4:5", "8:5"]
    assert got["16x9"].aspect == "16:9" and got["16x9"] == findrect.crop(rgb, "16:9")
    assert got["8:5"] == findrect.Crop(0, 0, 320, 200, "8:5")  # the picture's own ratio
    for c in got.values():
        w, h = map(int, c.aspect.split(":"))
        assert 0 <= c.x and c.x + c.width <= 320 and 0 <= c.y and c.y + c.height <= 200
        assert abs(c.width * h - c.height * w) <= max(w, h)
    assert findrect.aspect_ratio("16x9") == "16:9"


@pytest.mark.parametrize("model", ["seed", "photo"])
def test_each_model_gives_the_tools_crops_of_that_model(model, tool):
    expected = {Path(r["file"]).name: r for r in run_tool(tool, "--model", model, "--aspect", ",".join(ASPECTS),
                                                           *(str(DATA / s) for s in SAMPLES))}
    for name in SAMPLES:
        for image in (DATA / name, np.asarray(Image.open(DATA / name).convert("RGB"))):
            analysis = findrect.analyse(image, model=model)
            assert analysis.model == expected[name]["model"] == model
            got = [dict(c.__dict__, outputs={}) for c in analysis.crops(ASPECTS).values()]
            assert got == expected[name]["crops"], (model, name)
            assert analysis.focus == (expected[name]["focus"]["x"], expected[name]["focus"]["y"]), (model, name)
    assert findrect.analyse(DATA / SAMPLES[0]).model == "photo"


ERRORS = [
    # (image, keyword arguments, exception, pattern in the message)
    (np.zeros((10, 10, 3), np.float32), {}, TypeError, r"image.*uint8.*float32"),
    (np.zeros((10, 10, 3), np.uint16), {}, TypeError, r"image.*uint16"),
    (np.zeros((10, 10, 2), np.uint8), {}, ValueError, r"image.*shape"),
    (np.zeros((10, 10), np.uint8), {}, ValueError, r"image.*shape"),
    (np.zeros((0, 10, 3), np.uint8), {}, ValueError, r"image: width and height must be at least 1, got 10x0"),
    (np.zeros((10, 0, 4), np.uint8), {}, ValueError, r"image: .*0x10"),
    (12, {}, TypeError, r"image.*int"),
    (None, {}, TypeError, r"image.*NoneType"),
    ("RGB", {"aspect": "wide"}, ValueError, r"aspect ratio \"wide\""),
    ("RGB", {"aspect": "0:9"}, ValueError, r"aspect ratio \"0:9\""),
    ("RGB", {"aspect": "1:10000"}, ValueError, r"aspect ratio \"1:10000\" leaves a crop under one pixel"),
    ("RGB", {"aspect": 1.5}, TypeError, r"aspect"),
    ("RGB", {"keep": [(200, 0, 5, 5)]}, ValueError, r"keep 0 .*outside"),
    ("RGB", {"keep": [(0, 0, 5)]}, TypeError, r"keep\[0\]"),
    ("RGB", {"boosts": [(0, 0, 0, 5)]}, ValueError, r"boost 0 .*at least 1"),
    ("RGB", {"boosts": [(0, 0, 5, 5), (0, 0, 5, 5, 0.0)]}, ValueError, r"boost 1 .*weight"),
    ("RGB", {"boosts": [(0, 0, 5, 5, float("nan"))]}, ValueError, r"boost 0 .*weight"),
    ("RGB", {"boosts": [(0, 0, 5)]}, TypeError, r"boosts\[0\]"),
    ("RGB", {"boosts": [(0, 0, 5, 5.5)]}, TypeError, r"boosts\[0\]"),
    ("RGB", {"boosts": [3]}, TypeError, r"boosts\[0\]"),
    ("RGB", {"boosts": [(0, 0, 2 ** 40, 5)]}, TypeError, r"boosts\[0\].*32-bit"),
    ("RGB", {"keep": [(0, 0, True, 5)]}, TypeError, r"keep\[0\]"),
    ("RGB", {"model": "Photo"}, ValueError, r"^model \"Photo\": expected seed or photo$"),
    ("RGB", {"model": None}, TypeError, r"model"),
]


@pytest.mark.parametrize("image, kwargs, error, pattern", ERRORS)
def test_bad_arguments_raise_naming_the_argument(image, kwargs, error, pattern):
    if isinstance(image, str):
        image = make_picture(np.random.default_rng(1), 120, 80)
    with pytest.raises(error, match=pattern):
        findrect.crop(image, **kwargs)


def test_files_that_cannot_be_decoded_raise_oserror_naming_the_file(tmp_path):
    good = (DATA / "coffee.png").read_bytes()
    cases = {"empty.png": b"", "text.jpg": b"hello", "cut.png": good[: len(good) // 3],
             "cut.jpg": (DATA / "rocket.jpg").read_bytes()[:2000]}
    for name, data in cases.items():
        path = tmp_path / name
        path.write_bytes(data)
        with pytest.raises(findrect.DecodeError) as e:
            findrect.crop(path)
        assert isinstance(e.value, OSError) and e.value.filename == str(path)
        assert str(path) in str(e.value)
        with pytest.raises(findrect.DecodeError):
            findrect.crop(data)
    with pytest.raises(FileNotFoundError) as missing:
        findrect.crop(tmp_path / "missing.jpg")
    assert missing.value.filename == str(tmp_path / "missing.jpg")
    with pytest.raises(IsADirectoryError):
        findrect.crop(tmp_path)


def test_the_analysis_releases_the_gil():
    big = make_picture(np.random.default_rng(4), 6000, 4000)
    ticks = []
    done = threading.Event()

    def analyse():
        findrect.analyse(big)
        done.set()

    worker = threading.Thread(target=analyse)
    start = time.perf_counter()
    worker.start()
    while not done.is_set():
        ticks.append(time.perf_counter())
    worker.join()
    duration = time.perf_counter() - start
    gaps = np.diff([start] + ticks)
    # Holding the GIL would stop this loop for the whole analysis; without
    # it the loop only waits for the thread switches.
    assert gaps.max() < duration / 4, (gaps.max(), duration)


def test_threads_give_the_serial_results():
    rng = np.random.default_rng(8)
    pictures = [make_picture(rng, 320 + 7 * i, 200) for i in range(16)]
    serial = [findrect.crop(p) for p in pictures]
    with ThreadPoolExecutor(4) as pool:
        assert list(pool.map(findrect.crop, pictures)) == serial


def test_version_is_the_projects(tool):
    text = (SOURCE / "CMakeLists.txt").read_text()
    version_file = SOURCE / "VERSION"
    expected = version_file.read_text().split()[0] if version_file.exists() else re.search(
        r"project\(\s*FindRect\s+VERSION\s+(\S+)", text).group(1)
    assert findrect.__version__ == expected
    shown = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
    assert expected in shown


def test_thumbnail_is_the_tools(tool, tmp_path):
    source = DATA / "rocket.jpg"
    run_tool(tool, "--size", "200x250,64x36", "-o", str(tmp_path / "tool-{size}.png"), str(source))
    for size, given in (((200, 250), "200x250"), ((64, 36), (64, 36))):
        out = tmp_path / f"py-{size[0]}x{size[1]}.png"
        t = findrect.thumbnail(source, given, out)
        assert (t.size, t.width, t.height, t.file) == (size, *size, str(out))
        assert t.crop == findrect.crop(source, {(200, 250): "4:5", (64, 36): "16:9"}[size])
        assert out.read_bytes() == t.data
        expected = np.asarray(Image.open(tmp_path / f"tool-{size[0]}x{size[1]}.png"))
        assert np.array_equal(np.asarray(Image.open(out)), expected), size
    # In memory: the array's own pixels; the format chosen by name; a smaller crop enlarged unless asked not to.
    rgb = np.asarray(Image.open(source).convert("RGB"))
    assert Image.open(io.BytesIO(findrect.thumbnail(rgb, "30x30", format="webp").data)).format == "WEBP"
    assert findrect.thumbnail(rgb, "1080x1350").width == 1080
    kept = findrect.thumbnail(rgb, "1080x1350", enlarge=False)
    assert (kept.width, kept.height) == (kept.crop.width, kept.crop.height) == (341, 427)
    for kwargs, error in (({"size": "0x10"}, ValueError), ({"size": 5}, TypeError), ({"size": "9x9", "quality": 0},
                          ValueError), ({"size": "9x9", "format": "gif"}, ValueError)):
        with pytest.raises(error):
            findrect.thumbnail(rgb, **kwargs)
    assert not list(tmp_path.glob(".*.tmp"))


def test_ratios_as_pairs_are_the_strings():
    rgb = make_picture(np.random.default_rng(13), 320, 200)
    by_text = findrect.crops(rgb, ("16:9", "4:5"))
    by_pair = findrect.crops(rgb, ((16, 9), [4, 5]))
    assert list(by_pair) == [(16, 9), (4, 5)]
    assert list(by_pair.values()) == list(by_text.values())
    assert findrect.crop(rgb, (16, 9)) == by_text["16:9"] and findrect.aspect_ratio([16, 9]) == "16:9"
    for bad, error in (((16, 9.0), TypeError), ((16,), TypeError), ((True, 1), TypeError), ((0, 9), ValueError)):
        with pytest.raises(error, match="aspect"):
            findrect.crop(rgb, bad)
