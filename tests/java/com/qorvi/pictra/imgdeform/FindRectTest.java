// SPDX-License-Identifier: Apache-2.0
package com.qorvi.pictra.imgdeform;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.BufferedReader;
import java.io.DataOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The binding as the app sees it: System.loadLibrary, a real VM, real arrays. */
class FindRectTest {
    private static final int RED = 0xFFFF0000;
    private static final int MARK = 0x5EED5EED;

    /** What a photo decodes to, as Bitmap.getPixels would hand it over. */
    private static final class Picture {
        final int width;
        final int height;
        final int[] pixels;

        Picture(int width, int height, int[] pixels) {
            this.width = width;
            this.height = height;
            this.pixels = pixels;
        }
    }

    private static Picture load(String name) throws IOException {
        File file = new File(System.getProperty("findrect.testData"), name);
        BufferedImage image = ImageIO.read(file);
        assertTrue(image != null, "cannot decode " + file);
        int w = image.getWidth();
        int h = image.getHeight();
        return new Picture(w, h, image.getRGB(0, 0, w, h, null, 0, w));
    }

    private static Picture noise(int width, int height, long seed) {
        Random random = new Random(seed);
        int[] pixels = new int[width * height];
        for (int i = 0; i < pixels.length; i++) {
            pixels[i] = 0xFF000000 | random.nextInt(0x1000000);
        }
        return new Picture(width, height, pixels);
    }

    /** A rectangle array of six: the two extra elements must survive every call. */
    private static int[] rectWithTail(int x, int y, int w, int h) {
        return new int[] {x, y, w, h, MARK, ~MARK};
    }

    private static int[] locate(Picture p) {
        int[] rect = rectWithTail(-1, -1, -1, -1);
        int[] before = p.pixels.clone();
        FindRect.GetLocationIC(p.pixels, p.width, p.height, rect);
        assertArrayEquals(before, p.pixels, "GetLocationIC changed the pixels");
        assertEquals(MARK, rect[4]);
        assertEquals(~MARK, rect[5]);
        return Arrays.copyOf(rect, 4);
    }

    /** The border rule: pixels of the rectangle within two of its edge, inside the picture. */
    private static boolean onBorder(long r, long c, long x, long y, long w, long h) {
        boolean inside = r >= y && r < y + h && c >= x && c < x + w;
        return inside && (r < y + 2 || r >= y + h - 2 || c < x + 2 || c >= x + w - 2);
    }

    private static void assertDrawsExactlyBorder(Picture p, int[] rect) {
        int[] pixels = p.pixels.clone();
        int[] rectBefore = rect.clone();
        FindRect.DrawSalRectIC(pixels, p.width, p.height, rect);
        assertArrayEquals(rectBefore, rect, "DrawSalRectIC changed the rectangle array");
        for (int r = 0; r < p.height; r++) {
            for (int c = 0; c < p.width; c++) {
                int i = r * p.width + c;
                if (onBorder(r, c, rect[0], rect[1], rect[2], rect[3])) {
                    assertEquals(RED, pixels[i], "border pixel " + r + "," + c);
                } else {
                    assertEquals(p.pixels[i], pixels[i], "pixel " + r + "," + c + " off the border");
                }
            }
        }
    }

    /** The same pixels through the C++ API, in a separate process. */
    private static int[] locateInCpp(Picture p) throws IOException, InterruptedException {
        Path raw = Files.createTempFile("findrect", ".argb");
        try {
            try (DataOutputStream out = new DataOutputStream(Files.newOutputStream(raw))) {
                for (int v : p.pixels) {
                    out.writeInt(Integer.reverseBytes(v));  // little endian, as the C++ side reads
                }
            }
            Process process = new ProcessBuilder(System.getProperty("findrect.cropRaw"), raw.toString(),
                    Integer.toString(p.width), Integer.toString(p.height)).redirectErrorStream(true).start();
            String line;
            try (BufferedReader in = new BufferedReader(
                    new InputStreamReader(process.getInputStream(), StandardCharsets.US_ASCII))) {
                line = in.readLine();
            }
            assertTrue(process.waitFor(120, TimeUnit.SECONDS), "crop_raw did not finish");
            assertEquals(0, process.exitValue(), "crop_raw failed: " + line);
            return Arrays.stream(line.trim().split(" ")).mapToInt(Integer::parseInt).toArray();
        } finally {
            Files.deleteIfExists(raw);
        }
    }

    @ParameterizedTest
    @CsvSource({"1, 1", "7, 7", "300, 300", "1000, 1000"})
    void squarePictureIsItsOwnCrop(int width, int height) {
        assertArrayEquals(new int[] {0, 0, width, width}, locate(noise(width, height, width)));
    }

    @ParameterizedTest
    @CsvSource({
        // file, step, positions along the long axis of the working picture, crop side
        "coffee.png, 2, 100, 400",
        "rocket.jpg, 2, 107, 426",
    })
    void photoCropInsidePictureOnTheStep(String file, int step, int positions, int side) throws Exception {
        Picture p = load(file);
        int[] crop = locate(p);
        assertEquals(side, crop[2]);
        assertEquals(side, crop[3]);
        assertEquals(0, crop[1], "landscape: no vertical offset");
        assertEquals(0, crop[0] % step, "offset on the step");
        assertTrue(crop[0] >= 0 && crop[0] <= (positions - 1) * step, "offset " + crop[0]);
        assertTrue(crop[0] + crop[2] <= p.width && crop[1] + crop[3] <= p.height);

        assertArrayEquals(locateInCpp(p), crop, "the binding and the C++ API disagree");
        assertArrayEquals(crop, locate(p), "a second call gives another crop");
        assertDrawsExactlyBorder(p, rectWithTail(crop[0], crop[1], crop[2], crop[3]));
    }

    @Test
    void portraitPhotoCropsVertically() throws Exception {
        Picture landscape = load("rocket.jpg");
        int w = landscape.height;
        int h = landscape.width;
        int[] pixels = new int[w * h];
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                pixels[r * w + c] = landscape.pixels[c * landscape.width + r];  // transpose
            }
        }
        Picture p = new Picture(w, h, pixels);
        int[] crop = locate(p);
        assertEquals(0, crop[0]);
        assertEquals(426, crop[2]);
        assertEquals(0, crop[1] % 2);
        assertTrue(crop[1] >= 0 && crop[1] + crop[3] < h, "the far-edge window is never chosen");
        assertArrayEquals(locateInCpp(p), crop);
    }

    @ParameterizedTest
    @CsvSource({
        // width, height, expected x, y, side
        "5, 3, 0, 0, 3",
        "3, 5, 0, 0, 3",
        "9, 5, 0, 0, 5",
        "2000, 3, 0, 0, 0",   // the working picture is 500 x 0
        "3, 2000, 0, 0, 0",
        "2, 1, 0, 0, 1",
    })
    void tinyWorkingPictures(int width, int height, int x, int y, int side) {
        assertArrayEquals(new int[] {x, y, side, side}, locate(noise(width, height, 17)));
    }

    @Test
    void drawsTheDocumentedBorders() {
        Picture p = noise(16, 12, 3);
        int[][] rects = {
            {0, 0, 5, 5}, {2, 3, 10, 6}, {5, 5, 4, 4}, {1, 1, 0, 4}, {0, 0, 16, 12}, {3, 1, 2, 9},
        };
        for (int[] r : rects) {
            assertDrawsExactlyBorder(p, rectWithTail(r[0], r[1], r[2], r[3]));
        }
        int[] pixels = p.pixels.clone();
        FindRect.DrawSalRectIC(pixels, 16, 12, new int[] {2, 3, 10, 6});
        assertEquals(48, countChanged(p.pixels, pixels), "a 10 x 6 border is 48 pixels");
    }

    /** Rows wider than the native side copies at once, and borders narrower than 4. */
    @Test
    void wideRowsAndNarrowBordersAreDrawnExactly() {
        Picture p = noise(40000, 7, 9);
        int[][] rects = {
            {-5, -1, 40010, 9}, {16380, 0, 10, 7}, {100, 1, 33000, 5}, {16383, 2, 16386, 4},
            {39998, 0, 5, 7}, {5, 0, 3, 7}, {7, 1, 2, 6}, {0, 0, 40000, 7},
        };
        for (int[] r : rects) {
            assertDrawsExactlyBorder(p, rectWithTail(r[0], r[1], r[2], r[3]));
        }
    }

    @Test
    void rectanglesOutsideThePictureAreClipped() {
        Picture p = noise(20, 10, 5);
        int[][] rects = {
            {15, 5, 10, 10}, {-3, -2, 8, 6}, {-1, -1, 22, 12}, {20, 0, 5, 5}, {0, 10, 5, 5},
            {-10, 0, 10, 4}, {4, 4, -3, -3}, {Integer.MAX_VALUE - 1, 0, Integer.MAX_VALUE, 4},
            {0, 0, Integer.MAX_VALUE, Integer.MAX_VALUE}, {Integer.MIN_VALUE, Integer.MIN_VALUE,
                Integer.MAX_VALUE, Integer.MAX_VALUE}, {3, 3, 4, 2}, {3, 3, 1, 6},
        };
        for (int[] r : rects) {
            assertDrawsExactlyBorder(p, rectWithTail(r[0], r[1], r[2], r[3]));
        }
        int[] pixels = p.pixels.clone();
        FindRect.DrawSalRectIC(pixels, 20, 10, new int[] {20, 10, 5, 5});
        assertArrayEquals(p.pixels, pixels, "a rectangle wholly outside draws nothing");
    }

    private static int countChanged(int[] a, int[] b) {
        int n = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) n++;
        }
        return n;
    }

    private interface NativeCall {
        void call(int[] pixels, int width, int height, int[] rect);
    }

    private static final NativeCall[] CALLS = {FindRect::GetLocationIC, FindRect::DrawSalRectIC};

    private static <T extends Throwable> T assertRefused(Class<T> type, int[] pixels, int width, int height,
            int[] rect, String... messageParts) {
        int[] pixelsBefore = pixels == null ? null : pixels.clone();
        int[] rectBefore = rect == null ? null : rect.clone();
        T last = null;
        for (NativeCall call : CALLS) {
            Executable e = () -> call.call(pixels, width, height, rect);
            last = assertThrows(type, e);
            for (String part : messageParts) {
                assertTrue(last.getMessage().contains(part), "message '" + last.getMessage() + "' lacks " + part);
            }
            assertArrayEquals(pixelsBefore, pixels, "pixels touched on refusal");
            assertArrayEquals(rectBefore, rect, "rect touched on refusal");
        }
        return last;
    }

    @Test
    void nullArraysThrowNullPointerException() {
        assertRefused(NullPointerException.class, null, 4, 4, new int[4], "pixels");
        assertRefused(NullPointerException.class, new int[16], 4, 4, null, "rect");
        assertRefused(NullPointerException.class, null, 4, 4, null, "pixels");
    }

    @Test
    void badSizesThrowIllegalArgumentException() {
        int[] rect = rectWithTail(1, 1, 4, 4);
        int[] pixels = noise(8, 8, 9).pixels;
        Object[][] cases = {
            // width, height, pixels, rect, words the message must hold
            // The library's own words for its rule, as the C++ API gives them.
            {0, 8, pixels, rect, new String[] {"width and height must be at least 1, got 0x8"}},
            {8, 0, pixels, rect, new String[] {"height", "0"}},
            {-1, -8, pixels, rect, new String[] {"width and height must be at least 1, got -1x-8"}},
            {Integer.MIN_VALUE, 1, pixels, rect, new String[] {"width", "-2147483648"}},
            {9, 8, pixels, rect, new String[] {"pixels", "64", "72"}},
            {8, 9, pixels, rect, new String[] {"pixels", "64", "72"}},
            // 65536 x 65536 wraps to 0 in 32 bits: the length check is done in 64.
            {65536, 65536, pixels, rect, new String[] {"pixels", "4294967296"}},
            {Integer.MAX_VALUE, Integer.MAX_VALUE, pixels, rect, new String[] {"pixels"}},
            {8, 8, pixels, new int[3], new String[] {"rect", "3", "4"}},
            {8, 8, pixels, new int[0], new String[] {"rect", "0"}},
            {8, 8, new int[0], rect, new String[] {"pixels", "0", "64"}},
            {8, 8, Arrays.copyOf(pixels, 63), rect, new String[] {"pixels", "63", "64"}},
        };
        for (Object[] c : cases) {
            assertRefused(IllegalArgumentException.class, (int[]) c[2], (Integer) c[0], (Integer) c[1],
                    (int[]) c[3], (String[]) c[4]);
        }
    }

    @Test
    void longerArraysAreFine() {
        // Only the first width x height pixels and four rectangle elements count.
        Picture p = noise(30, 20, 13);
        int[] longer = Arrays.copyOf(p.pixels, p.pixels.length + 7);
        int[] rect = rectWithTail(0, 0, 0, 0);
        FindRect.GetLocationIC(longer, 30, 20, rect);
        assertArrayEquals(locate(p), Arrays.copyOf(rect, 4));
        assertEquals(MARK, rect[4]);
    }
}
