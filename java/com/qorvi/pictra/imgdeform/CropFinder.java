// SPDX-License-Identifier: Apache-2.0
package com.qorvi.pictra.imgdeform;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Locale;
import java.util.Objects;

/**
 * Crops of any aspect ratio from one analysis of a picture.
 *
 * <p>The picture is analysed once (segmentation, saliency, fusion); each
 * ratio asked for is then only a search on the fused map, so six ratios cost
 * about as much as one. The crop of ratio a:b is the largest crop of that
 * shape inside the picture: it spans the picture's whole width (a ratio wider
 * than the picture) or whole height, and slides along the other axis to where
 * it keeps the most salient content. With {@link Model#SEED}, 1:1 gives
 * exactly the square of {@link FindRect#GetLocationIC}.
 *
 * <p>Pixels are ARGB ints, row-major, {@code width} per row, as
 * {@code Bitmap.getPixels} or {@code BufferedImage.getRGB} give them, and
 * every coordinate is in those pixels: the stored pixels the caller hands
 * over (decode a photo upright first if its EXIF orientation matters). The
 * pixels are only read. Calls keep no state and may run on several threads
 * at once.
 *
 * <p>Arguments are checked before any work: a null array or list throws
 * {@link NullPointerException}; anything else the native library refuses
 * (a size below 1, a pixel array shorter than {@code width * height}, a
 * ratio term outside 1..{@link #MAX_ASPECT_SIDE}, a ratio whose crop would
 * be under one pixel on a side, more than {@link #MAX_BOOSTS} boosts or
 * {@link #MAX_KEEP_RECTS} keep rectangles, a rectangle with a side below 1,
 * a weight that is not finite and above 0, a keep rectangle outside the
 * picture) throws {@link IllegalArgumentException} with the C++ library's
 * own words, the same as every other interface of the library gives.
 *
 * <p>The {@link Model} says how saliency is rated: {@link Model#PHOTO}, the
 * default, tuned on photographs (a subject near an edge or isolated by depth
 * of field keeps its weight), or {@link Model#SEED}, the model of
 * {@link FindRect#GetLocationIC}.
 */
public final class CropFinder {
    static {
        System.loadLibrary("FindRect");
    }

    // The library's limits, for callers to plan by; the native build fails
    // unless each equals its C++ constant (findrect/aspect_ratio.h, hints.h).

    /** The largest term of an aspect ratio. */
    public static final int MAX_ASPECT_SIDE = 10000;

    /** The most boosts one call takes. */
    public static final int MAX_BOOSTS = 256;

    /** The most keep rectangles one call takes. */
    public static final int MAX_KEEP_RECTS = 256;

    private CropFinder() {}

    /** The model of the analysis; its {@link #toString} is the library's name ("seed", "photo"). */
    public enum Model {
        /** The library's first model, the one {@link FindRect#GetLocationIC} runs. */
        SEED,
        /** Tuned on photographs: a subject near an edge of the picture keeps its weight. */
        PHOTO;

        /** "seed" or "photo"; any other name throws IllegalArgumentException with the library's reason. */
        public static Model parse(String name) {
            Objects.requireNonNull(name, "name is null");
            parseModel(name);
            return valueOf(name.toUpperCase(Locale.ROOT));
        }

        @Override
        public String toString() {
            return name().toLowerCase(Locale.ROOT);
        }
    }

    /** A shape, width:height, each term 1..{@link #MAX_ASPECT_SIDE}. */
    public static final class AspectRatio {
        public final int width;
        public final int height;

        /** Throws {@link IllegalArgumentException} with the library's reason for a term out of range. */
        public AspectRatio(int width, int height) {
            checkAspect(width, height);
            this.width = width;
            this.height = height;
        }

        /**
         * Parses "16:9" or "16x9" with the library's own parser, so that every
         * interface accepts and refuses the same texts with the same reason.
         */
        public static AspectRatio parse(String text) {
            Objects.requireNonNull(text, "text is null");
            int[] terms = parseAspect(text);
            return new AspectRatio(terms[0], terms[1]);
        }

        @Override
        public boolean equals(Object other) {
            return other instanceof AspectRatio && ((AspectRatio) other).width == width
                    && ((AspectRatio) other).height == height;
        }

        @Override
        public int hashCode() {
            return 31 * width + height;
        }

        /** "width:height". */
        @Override
        public String toString() {
            return width + ":" + height;
        }
    }

    /** A rectangle in pixels of the picture. */
    public static final class Rect {
        public final int x;
        public final int y;
        public final int width;
        public final int height;

        public Rect(int x, int y, int width, int height) {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }

        @Override
        public boolean equals(Object other) {
            if (!(other instanceof Rect)) {
                return false;
            }
            Rect r = (Rect) other;
            return r.x == x && r.y == y && r.width == width && r.height == height;
        }

        @Override
        public int hashCode() {
            return Objects.hash(x, y, width, height);
        }

        @Override
        public String toString() {
            return "(" + x + ", " + y + ", " + width + " x " + height + ")";
        }
    }

    /**
     * A region the crops should lean toward (a face, a product): its bump in
     * the position prior is scaled by {@code weight} (finite and above 0), so
     * a confident detection counts more than a weak one. Clipped to the
     * picture by the library; {@link CropFinder#find} refuses a bad weight or
     * side with the library's reason, naming the boost.
     */
    public static final class Boost {
        public final Rect rect;
        public final double weight;

        public Boost(Rect rect, double weight) {
            this.rect = Objects.requireNonNull(rect, "rect is null");
            this.weight = weight;
        }

        public Boost(Rect rect) {
            this(rect, 1.0);
        }
    }

    /** One crop: its ratio, its rectangle and whether it holds every keep rectangle. */
    public static final class Crop {
        public final AspectRatio aspect;
        public final Rect rect;
        /** False when no crop of this shape can hold every keep rectangle. */
        public final boolean kept;

        Crop(AspectRatio aspect, Rect rect, boolean kept) {
            this.aspect = aspect;
            this.rect = rect;
            this.kept = kept;
        }
    }

    /** The crops in the order asked, the focus point every crop centres on, and the model they come from. */
    public static final class Result {
        public final List<Crop> crops;
        public final int focusX;
        public final int focusY;
        public final Model model;

        Result(List<Crop> crops, int focusX, int focusY, Model model) {
            this.crops = Collections.unmodifiableList(crops);
            this.focusX = focusX;
            this.focusY = focusY;
            this.model = model;
        }
    }

    /** The crops of the given ratios, without hints, by {@link Model#PHOTO}. */
    public static Result find(int[] pixels, int width, int height, List<AspectRatio> aspects) {
        return find(pixels, width, height, aspects, Collections.emptyList(), Collections.emptyList());
    }

    /** The crops of the given ratios by the given model, without hints. */
    public static Result find(int[] pixels, int width, int height, List<AspectRatio> aspects, Model model) {
        return find(pixels, width, height, aspects, Collections.emptyList(), Collections.emptyList(), model);
    }

    /**
     * The crops of the given ratios, leaning toward the boosts and holding the
     * keep rectangles whenever a crop of the shape can (among the positions
     * that hold them the search picks the best as usual; when none can, the
     * crop holds as many as possible and says so in {@link Crop#kept}), by
     * {@link Model#PHOTO}.
     */
    public static Result find(int[] pixels, int width, int height, List<AspectRatio> aspects,
                              List<Boost> boosts, List<Rect> keep) {
        return find(pixels, width, height, aspects, boosts, keep, Model.PHOTO);
    }

    /** The same by the given model. */
    public static Result find(int[] pixels, int width, int height, List<AspectRatio> aspects,
                              List<Boost> boosts, List<Rect> keep, Model model) {
        Objects.requireNonNull(model, "model is null");
        Objects.requireNonNull(pixels, "pixels is null");
        Objects.requireNonNull(aspects, "aspects is null");
        Objects.requireNonNull(boosts, "boosts is null");
        Objects.requireNonNull(keep, "keep is null");
        int[] aspectTerms = new int[2 * aspects.size()];
        for (int i = 0; i < aspects.size(); i++) {
            AspectRatio a = Objects.requireNonNull(aspects.get(i), "aspects[" + i + "] is null");
            aspectTerms[2 * i] = a.width;
            aspectTerms[2 * i + 1] = a.height;
        }
        int[] boostRects = new int[4 * boosts.size()];
        double[] weights = new double[boosts.size()];
        for (int i = 0; i < boosts.size(); i++) {
            Boost b = Objects.requireNonNull(boosts.get(i), "boosts[" + i + "] is null");
            put(boostRects, i, b.rect);
            weights[i] = b.weight;
        }
        int[] keepRects = new int[4 * keep.size()];
        for (int i = 0; i < keep.size(); i++) {
            Rect k = Objects.requireNonNull(keep.get(i), "keep[" + i + "] is null");
            put(keepRects, i, k);
        }

        int[] found = findCrops(pixels, width, height, aspectTerms, boostRects, weights, keepRects,
                model.toString());
        List<Crop> crops = new ArrayList<>(aspects.size());
        for (int i = 0; i < aspects.size(); i++) {
            int at = 2 + 5 * i;
            crops.add(new Crop(aspects.get(i), new Rect(found[at], found[at + 1], found[at + 2], found[at + 3]),
                    found[at + 4] != 0));
        }
        return new Result(crops, found[0], found[1], model);
    }

    private static void put(int[] rects, int i, Rect r) {
        rects[4 * i] = r.x;
        rects[4 * i + 1] = r.y;
        rects[4 * i + 2] = r.width;
        rects[4 * i + 3] = r.height;
    }

    /** IllegalArgumentException with the library's reason unless width:height is a ratio it takes. */
    private static native void checkAspect(int width, int height);

    /** {width, height} of a ratio text, or IllegalArgumentException with the library's reason. */
    private static native int[] parseAspect(String text);

    /** Returns if the library has a model of this name, else IllegalArgumentException with its reason. */
    private static native void parseModel(String name);

    /**
     * Checks everything but nulls in the lists (the arrays may come from anywhere), runs one
     * analysis and returns {focusX, focusY} followed by x, y, width, height
     * and kept (1 or 0) for every ratio, in order.
     */
    private static native int[] findCrops(int[] pixels, int width, int height, int[] aspects,
                                          int[] boosts, double[] weights, int[] keep, String model);
}
