#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Turns bench_pipeline's JSON output into one Markdown table, a row per picture.

  bench_pipeline --benchmark_format=json --benchmark_repetitions=3 > out.json
  bench/bench_table.py out.json

With repetitions, the median of each benchmark is used.
"""
import json
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # name -> run; medians win over single iterations when both are present.
    chosen = {}
    for run in runs:
        base = run.get("run_name", run["name"])
        if run.get("aggregate_name") not in (None, "median"):
            continue
        if base in chosen and run.get("aggregate_name") != "median":
            continue
        chosen[base] = run
    pictures = []
    for name in chosen:
        stage, picture = name.split("/", 1)
        if picture not in pictures:
            pictures.append(picture)

    def cell(stage, picture, key="real_time", fmt="{:.1f}"):
        run = chosen.get(stage + "/" + picture)
        if run is None or key not in run:
            return "-"
        return fmt.format(run[key])

    print("| picture | working | LocateSquareCrop ms | ComputeSaliencyPlanes ms | SegmentImage ms "
          "| regions | working Mpx/s | peak heap MB |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for picture in pictures:
        lsc = chosen.get("LocateSquareCrop/" + picture)
        rate = "{:.2f}".format(lsc["wpx/s"] / 1e6) if lsc else "-"
        size = picture.rsplit("_", 1)[-1]
        w, h = (int(v) for v in size.split("x"))
        step = 1
        while max(w, h) // step > 500:
            step *= 2
        working = "{}x{}".format(w // step, h // step)
        print("| {} | {} | {} | {} | {} | {} | {} | {} |".format(
            picture, working, cell("LocateSquareCrop", picture), cell("ComputeSaliencyPlanes", picture),
            cell("SegmentImage", picture), cell("SegmentImage", picture, "regions", "{:.0f}"), rate,
            cell("LocateSquareCrop", picture, "peak_MB", "{:.1f}")))


if __name__ == "__main__":
    main(sys.argv[1])
