// SPDX-License-Identifier: Apache-2.0
package com.qorvi.pictra.imgdeform;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * GetLocationIC and DrawSalRectIC from eight Java threads at once, each on its
 * own arrays, must give exactly what sequential calls give: the native side
 * keeps no state, so nothing may leak from one call into another.
 */
class ConcurrentGetLocationTest {
    private static final int THREADS = 8;
    private static final int ROUNDS = 3;
    private static final int SENTINEL = 0x7EADBEEF;

    private static final class Picture {
        final String name;
        final int width;
        final int height;
        final int[] pixels;

        Picture(String name, int width, int height, int[] pixels) {
            this.name = name;
            this.width = width;
            this.height = height;
            this.pixels = pixels;
        }
    }

    /** What one picture gives: the crop, and the picture with its border drawn. */
    private static final class Result {
        final int[] rect;
        final int[] drawn;

        Result(int[] rect, int[] drawn) {
            this.rect = rect;
            this.drawn = drawn;
        }
    }

    private static final List<Picture> pictures = new ArrayList<>();

    @BeforeAll
    static void makePictures() throws IOException {
        String dataDir = System.getProperty("findrect.testData");
        assertNotNull(dataDir, "set -Dfindrect.testData to the folder of test photos");
        File[] photos = new File(dataDir).listFiles((dir, name) -> name.endsWith(".png") || name.endsWith(".jpg"));
        assertNotNull(photos, dataDir + " is not a folder");
        Arrays.sort(photos);
        assertTrue(photos.length >= 2, "test photos missing from " + dataDir);
        for (File photo : photos) {
            BufferedImage image = ImageIO.read(photo);
            assertNotNull(image, photo + " is not readable");
            int w = image.getWidth();
            int h = image.getHeight();
            String name = photo.getName();
            if (w == h) {
                // A square photo takes the shortcut; its top three quarters take the whole road.
                pictures.add(new Picture(name, w, h, image.getRGB(0, 0, w, h, null, 0, w)));
                h = h * 3 / 4;
                name += " top";
            }
            int[] argb = image.getRGB(0, 0, w, h, null, 0, w);
            pictures.add(new Picture(name, w, h, argb));
            pictures.add(new Picture(name + " turned", h, w, turn(argb, w, h)));
        }
        pictures.add(randomBlocks(500, 480, 4, 5, 1));
        pictures.add(randomBlocks(1200, 900, 8, 8, 2));
        pictures.add(randomBlocks(180, 320, 3, 7, 3));
        pictures.add(randomBlocks(64, 64, 4, 4, 4));
        pictures.add(randomBlocks(5, 3, 1, 1, 5));
        pictures.add(randomBlocks(2000, 3, 2, 1, 6));
        pictures.add(gradient(640, 480));
    }

    /** A quarter turn clockwise: the top row becomes the right column. */
    private static int[] turn(int[] argb, int w, int h) {
        int[] out = new int[argb.length];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                out[x * h + (h - 1 - y)] = argb[y * w + x];
            }
        }
        return out;
    }

    private static Picture randomBlocks(int w, int h, int bw, int bh, long seed) {
        Random random = new Random(seed);
        int cols = (w + bw - 1) / bw;
        int[] colours = new int[cols * ((h + bh - 1) / bh)];
        for (int i = 0; i < colours.length; i++) {
            colours[i] = 0xFF000000 | random.nextInt(1 << 24);
        }
        int[] argb = new int[w * h];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                argb[y * w + x] = colours[(y / bh) * cols + x / bw];
            }
        }
        return new Picture("blocks " + w + "x" + h, w, h, argb);
    }

    private static Picture gradient(int w, int h) {
        int[] argb = new int[w * h];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                argb[y * w + x] = 0xFF000000 | (x * 255 / (w - 1)) << 16 | (y * 255 / (h - 1)) << 8 | 0x40;
            }
        }
        return new Picture("gradient " + w + "x" + h, w, h, argb);
    }

    /** One request on private copies of the arrays, checking what must not change. */
    private static Result run(Picture p) {
        int[] pixels = p.pixels.clone();
        int[] rect = {SENTINEL, SENTINEL, SENTINEL, SENTINEL, SENTINEL, SENTINEL};
        FindRect.GetLocationIC(pixels, p.width, p.height, rect);
        assertArrayEquals(p.pixels, pixels, p.name + ": GetLocationIC changed the pixels");
        assertEquals(SENTINEL, rect[4], p.name + ": element 4 of rect changed");
        assertEquals(SENTINEL, rect[5], p.name + ": element 5 of rect changed");
        int[] crop = {rect[0], rect[1], rect[2], rect[3]};
        int[] drawRect = crop.clone();
        FindRect.DrawSalRectIC(pixels, p.width, p.height, drawRect);
        assertArrayEquals(crop, drawRect, p.name + ": DrawSalRectIC changed the rectangle");
        return new Result(crop, pixels);
    }

    @Test
    void eightThreadsOnDifferentPicturesGetTheSequentialResults() throws Exception {
        List<Result> expected = new ArrayList<>();
        for (Picture p : pictures) {
            expected.add(run(p));
        }

        CyclicBarrier start = new CyclicBarrier(THREADS);
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<List<Result>>> futures = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                final int offset = t;
                Callable<List<Result>> job = () -> {
                    start.await();
                    List<Result> mine = new ArrayList<>();
                    // Each thread starts at its own picture, so the threads
                    // work on different pictures at any one time.
                    for (int k = 0; k < ROUNDS * pictures.size(); k++) {
                        mine.add(run(pictures.get((k + offset) % pictures.size())));
                    }
                    return mine;
                };
                futures.add(pool.submit(job));
            }
            for (int t = 0; t < THREADS; t++) {
                List<Result> mine = futures.get(t).get(10, TimeUnit.MINUTES);
                for (int k = 0; k < mine.size(); k++) {
                    int which = (k + t) % pictures.size();
                    String what = pictures.get(which).name + " on thread " + t + ", call " + k;
                    assertArrayEquals(expected.get(which).rect, mine.get(k).rect, what + ": crop differs");
                    assertArrayEquals(expected.get(which).drawn, mine.get(k).drawn, what + ": border differs");
                }
            }
        } finally {
            pool.shutdownNow();
        }
    }
}
