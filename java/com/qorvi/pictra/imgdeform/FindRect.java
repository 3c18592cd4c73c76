// SPDX-License-Identifier: Apache-2.0
package com.qorvi.pictra.imgdeform;

/**
 * The most salient square crop of a picture, and a way to show it.
 *
 * <p>Pixels are ARGB ints, row-major, {@code width} per row, as
 * {@code Bitmap.getPixels} or {@code BufferedImage.getRGB} give them. Each
 * call stands alone and keeps no state, so calls on different arrays may run
 * on different threads at once.
 *
 * <p>Both methods check their arguments before touching an array: a null
 * array throws {@link NullPointerException}; a width or height below 1, a
 * pixel array shorter than {@code width * height} or a rectangle array
 * shorter than 4 throws {@link IllegalArgumentException}. The arrays are then
 * left as they were.
 */
public final class FindRect {
    static {
        System.loadLibrary("FindRect");
    }

    private FindRect() {}

    /**
     * Writes the best square crop into {@code rect[0..3]} as x, y, width,
     * height. The side is the short side rounded down to a multiple of the
     * reduction step (a power of two that brings the long side to at most
     * 500), the offset along the long axis is a multiple of the step, and the
     * crop lies inside the picture; a square picture gives the whole picture.
     * The pixels are only read; elements of {@code rect} after the fourth are
     * left alone.
     */
    public static native void GetLocationIC(int[] pixels, int width, int height, int[] rect);

    /**
     * Draws the border of the rectangle {@code rect[0..3]} (x, y, width,
     * height), two pixels thick, in opaque red (0xFFFF0000) into the pixels.
     * The part of a rectangle outside the picture is not drawn; nothing else
     * changes.
     */
    public static native void DrawSalRectIC(int[] pixels, int width, int height, int[] rect);
}
