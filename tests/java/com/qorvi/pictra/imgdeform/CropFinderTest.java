// SPDX-License-Identifier: Apache-2.0
package com.qorvi.pictra.imgdeform;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qorvi.pictra.imgdeform.CropFinder.AspectRatio;
import com.qorvi.pictra.imgdeform.CropFinder.Boost;
import com.qorvi.pictra.imgdeform.CropFinder.Crop;
import com.qorvi.pictra.imgdeform.CropFinder.Model;
import com.qorvi.pictra.imgdeform.CropFinder.Rect;
import com.qorvi.pictra.imgdeform.CropFinder.Result;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** CropFinder in a real VM: several ratios from one analysis, hints, and every refusal. */
class CropFinderTest {
    private static final List<AspectRatio> COMMON = Arrays.asList(new AspectRatio(16, 9), new AspectRatio(4, 5),
            new AspectRatio(9, 16), new AspectRatio(3, 2), new AspectRatio(2, 3), new AspectRatio(1, 1));

    private static int[] load(String name, int[] size) throws IOException {
        File file = new File(System.getProperty("findrect.testData"), name);
        BufferedImage image = ImageIO.read(file);
        assertTrue(image != null, "cannot decode " + file);
        size[0] = image.getWidth();
        size[1] = image.getHeight();
        return image.getRGB(0, 0, size[0], size[1], null, 0, size[0]);
    }

    private static int[] noise(int width, int height, long seed) {
        Random random = new Random(seed);
        int[] pixels = new int[width * height];
        for (int i = 0; i < pixels.length; i++) {
            pixels[i] = 0xFF000000 | random.nextInt(0x1000000);
        }
        return pixels;
    }

    private static int[] rect(Crop c) {
        return new int[] {c.rect.x, c.rect.y, c.rect.width, c.rect.height};
    }

    @ParameterizedTest
    @ValueSource(strings = {"coffee.png", "rocket.jpg", "chelsea.png"})
    void squareIsGetLocationICsAndEveryCropFitsItsShape(String file) throws Exception {
        int[] size = new int[2];
        int[] pixels = load(file, size);
        int w = size[0];
        int h = size[1];
        int[] before = pixels.clone();
        Result result = CropFinder.find(pixels, w, h, COMMON, Model.SEED);
        assertArrayEquals(before, pixels, "the pixels changed");

        int[] square = new int[4];
        FindRect.GetLocationIC(pixels, w, h, square);
        assertEquals(COMMON.size(), result.crops.size());
        assertArrayEquals(square, rect(result.crops.get(5)), "1:1 differs from GetLocationIC");
        for (int i = 0; i < COMMON.size(); i++) {
            Crop c = result.crops.get(i);
            assertEquals(COMMON.get(i), c.aspect, "crops come in the order asked");
            assertTrue(c.kept);
            assertTrue(c.rect.x >= 0 && c.rect.y >= 0 && c.rect.x + c.rect.width <= w
                    && c.rect.y + c.rect.height <= h, c.aspect + " " + c.rect + " leaves the picture");
            if (i < 5) {
                // The whole side along one axis, the ratio's size rounded down along the other.
                boolean wide = (long) c.aspect.width * h > (long) c.aspect.height * w;
                int other = wide ? (int) ((long) w * c.aspect.height / c.aspect.width)
                                 : (int) ((long) h * c.aspect.width / c.aspect.height);
                assertArrayEquals(wide ? new int[] {w, other} : new int[] {other, h},
                        new int[] {c.rect.width, c.rect.height}, c.aspect + " of " + w + "x" + h);
            }
        }
        assertTrue(result.focusX >= 0 && result.focusX < w && result.focusY >= 0 && result.focusY < h);
        Result again = CropFinder.find(pixels, w, h, Collections.singletonList(new AspectRatio(16, 9)), Model.SEED);
        assertArrayEquals(rect(result.crops.get(0)), rect(again.crops.get(0)), "one ratio alone differs");
        assertEquals(result.focusX, again.focusX);
        assertEquals(result.focusY, again.focusY);
    }

    @Test
    void theModelIsPhotoUnlessAskedAndParsesWithTheLibrarysWords() throws Exception {
        int[] size = new int[2];
        int[] pixels = load("coffee.png", size);
        Result byDefault = CropFinder.find(pixels, size[0], size[1], COMMON);
        Result seed = CropFinder.find(pixels, size[0], size[1], COMMON, Model.parse("seed"));
        Result photo = CropFinder.find(pixels, size[0], size[1], COMMON, Collections.emptyList(),
                Collections.emptyList(), Model.PHOTO);
        assertEquals(Model.PHOTO, byDefault.model);
        assertEquals(Model.SEED, seed.model);
        for (int i = 0; i < COMMON.size(); i++) {
            assertArrayEquals(rect(byDefault.crops.get(i)), rect(photo.crops.get(i)), COMMON.get(i).toString());
        }
        assertFalse(Arrays.equals(rect(seed.crops.get(5)), rect(photo.crops.get(5))), "the models agree on 1:1");
        assertEquals("photo", Model.PHOTO.toString());
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> Model.parse("Photo"));
        assertEquals("model \"Photo\": expected seed or photo", e.getMessage());
        assertThrows(NullPointerException.class, () -> CropFinder.find(pixels, size[0], size[1], COMMON, null));
    }

    @Test
    void keepRectanglesHoldWhenTheShapeCanAndSaySoWhenItCannot() throws Exception {
        int[] size = new int[2];
        int[] pixels = load("coffee.png", size);
        List<AspectRatio> story = Collections.singletonList(new AspectRatio(9, 16));
        // Both far edges of the 600 x 400 picture: a 225-wide crop holds one, never both.
        Rect left = new Rect(0, 100, 20, 20);
        Rect right = new Rect(580, 100, 20, 20);
        Crop atLeft = CropFinder.find(pixels, size[0], size[1], story, Collections.emptyList(),
                Collections.singletonList(left)).crops.get(0);
        assertTrue(atLeft.kept);
        assertEquals(0, atLeft.rect.x);
        Crop atRight = CropFinder.find(pixels, size[0], size[1], story, Collections.emptyList(),
                Collections.singletonList(right)).crops.get(0);
        assertTrue(atRight.kept);
        assertEquals(600 - 225, atRight.rect.x);
        Crop neither = CropFinder.find(pixels, size[0], size[1], story, Collections.emptyList(),
                Arrays.asList(left, right)).crops.get(0);
        assertFalse(neither.kept);
        assertTrue(neither.rect.x == 0 || neither.rect.x == 600 - 225, "holds one of the two: " + neither.rect);
    }

    @Test
    void heavierBoostWins() {
        int[] pixels = noise(400, 200, 5);
        List<AspectRatio> square = Collections.singletonList(new AspectRatio(1, 1));
        Rect left = new Rect(10, 80, 40, 40);
        Rect right = new Rect(350, 80, 40, 40);
        int leftHeavy = CropFinder.find(pixels, 400, 200, square,
                Arrays.asList(new Boost(left, 4.0), new Boost(right, 1.0)), Collections.emptyList())
                .crops.get(0).rect.x;
        int rightHeavy = CropFinder.find(pixels, 400, 200, square,
                Arrays.asList(new Boost(left, 1.0), new Boost(right, 4.0)), Collections.emptyList())
                .crops.get(0).rect.x;
        assertTrue(leftHeavy < rightHeavy, leftHeavy + " vs " + rightHeavy);
    }

    @Test
    void ratiosParseWithTheLibrarysRules() {
        assertEquals(new AspectRatio(16, 9), AspectRatio.parse("16:9"));
        assertEquals(new AspectRatio(16, 9), AspectRatio.parse("16x9"));
        for (String bad : new String[] {"", "16", "16:", ":9", "0:1", "10001:1", "16:9:1", "a:b", "-1:2"}) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> AspectRatio.parse(bad),
                    "'" + bad + "' was accepted");
            assertFalse(e.getMessage().isEmpty());
        }
        assertEquals("aspect ratio \"0:1\": each side must be 1 to 10000",
                assertThrows(IllegalArgumentException.class, () -> new AspectRatio(0, 1)).getMessage());
        assertThrows(IllegalArgumentException.class, () -> new AspectRatio(1, 10001));
        assertThrows(NullPointerException.class, () -> AspectRatio.parse(null));
    }

    @ParameterizedTest
    @CsvSource({
        // width, height, pixels, ratio
        "0, 10, 0, 1:1",
        "10, 10, 99, 1:1",
        "100, 100, 10000, 10000:1",   // a crop one pixel high would be 0.01
    })
    void refusalsThrowIllegalArgument(int width, int height, int count, String ratio) {
        int[] pixels = new int[count];
        List<AspectRatio> aspects = Collections.singletonList(AspectRatio.parse(ratio));
        assertThrows(IllegalArgumentException.class, () -> CropFinder.find(pixels, width, height, aspects));
    }

    @Test
    void nullsAndBadHintsAreRefused() {
        int[] pixels = noise(20, 10, 1);
        List<AspectRatio> one = Collections.singletonList(new AspectRatio(1, 1));
        assertThrows(NullPointerException.class, () -> CropFinder.find(null, 20, 10, one));
        assertThrows(NullPointerException.class, () -> CropFinder.find(pixels, 20, 10, null));
        assertThrows(NullPointerException.class, () -> CropFinder.find(pixels, 20, 10, Arrays.asList((AspectRatio) null)));
        for (double weight : new double[] {Double.NaN, -1.0, 0.0, Double.POSITIVE_INFINITY}) {
            Boost bad = new Boost(new Rect(0, 0, 5, 5), weight);
            assertEquals("boost 1 (0,0,5,5): weight must be finite and above 0, got "
                    + (Double.isNaN(weight) ? "nan" : Double.isInfinite(weight) ? "inf" : weight == 0.0 ? "0" : "-1"),
                    assertThrows(IllegalArgumentException.class, () -> CropFinder.find(pixels, 20, 10, one,
                            Arrays.asList(new Boost(new Rect(1, 1, 2, 2)), bad), Collections.emptyList()))
                            .getMessage());
        }
        assertEquals("boost 0 (0,0,0,5): width and height must be at least 1",
                assertThrows(IllegalArgumentException.class, () -> CropFinder.find(pixels, 20, 10, one,
                        Collections.singletonList(new Boost(new Rect(0, 0, 0, 5))), Collections.emptyList()))
                        .getMessage());
        // Where a keep rectangle lies is checked against the picture, natively.
        assertThrows(IllegalArgumentException.class, () -> CropFinder.find(pixels, 20, 10, one,
                Collections.emptyList(), Collections.singletonList(new Rect(30, 0, 5, 5))));
        assertThrows(IllegalArgumentException.class, () -> CropFinder.find(pixels, 20, 10, one,
                Collections.emptyList(), Collections.singletonList(new Rect(0, 0, 5, -1))));
    }

    /** One rulebook: the same jar refuses alike through both classes, in the C++ library's words. */
    @Test
    void bothClassesRefuseInTheLibrarysWords() {
        int[] pixels = new int[64];
        List<AspectRatio> one = Collections.singletonList(new AspectRatio(1, 1));
        for (int[] size : new int[][] {{0, 8}, {8, -1}, {9, 8}}) {
            String viaCropFinder = assertThrows(IllegalArgumentException.class,
                    () -> CropFinder.find(pixels, size[0], size[1], one)).getMessage();
            String viaFindRect = assertThrows(IllegalArgumentException.class,
                    () -> FindRect.GetLocationIC(pixels, size[0], size[1], new int[4])).getMessage();
            assertEquals(viaFindRect, viaCropFinder);
        }
        assertEquals("width and height must be at least 1, got 0x8", assertThrows(IllegalArgumentException.class,
                () -> CropFinder.find(pixels, 0, 8, one)).getMessage());
        assertEquals("pixels has 64 elements, fewer than width x height = 9 x 8 = 72",
                assertThrows(IllegalArgumentException.class, () -> CropFinder.find(pixels, 9, 8, one)).getMessage());
    }

    /** The library's cap on hints, through JNI: at the cap it runs, one more is refused before any work. */
    @Test
    void hintsAreCappedByTheLibrary() {
        int[] pixels = noise(40, 20, 3);
        List<AspectRatio> one = Collections.singletonList(new AspectRatio(1, 1));
        List<Boost> boosts = Collections.nCopies(CropFinder.MAX_BOOSTS, new Boost(new Rect(1, 1, 4, 4)));
        List<Rect> keep = Collections.nCopies(CropFinder.MAX_KEEP_RECTS, new Rect(1, 1, 4, 4));
        assertTrue(CropFinder.find(pixels, 40, 20, one, boosts, keep).crops.get(0).kept);
        List<Boost> tooMany = Collections.nCopies(100000, new Boost(new Rect(1, 1, 4, 4)));
        assertEquals("100000 boosts: at most 256 are allowed", assertThrows(IllegalArgumentException.class,
                () -> CropFinder.find(pixels, 40, 20, one, tooMany, keep)).getMessage());
        List<Rect> tooManyKeep = Collections.nCopies(CropFinder.MAX_KEEP_RECTS + 1, new Rect(1, 1, 4, 4));
        assertEquals("257 keep rectangles: at most 256 are allowed", assertThrows(IllegalArgumentException.class,
                () -> CropFinder.find(pixels, 40, 20, one, boosts, tooManyKeep)).getMessage());
    }

    /** The native side checks again: reached directly, bad arrays throw instead of crashing the VM. */
    @Test
    void nativeSideChecksAgain() throws Exception {
        Method findCrops = CropFinder.class.getDeclaredMethod("findCrops", int[].class, int.class, int.class,
                int[].class, int[].class, double[].class, int[].class, String.class);
        findCrops.setAccessible(true);
        int[] pixels = noise(20, 10, 1);
        Object[][] calls = {
            {pixels, 20, 10, new int[] {1}, new int[0], new double[0], new int[0], "seed"},             // odd ratio terms
            {pixels, 20, 10, new int[] {0, 1}, new int[0], new double[0], new int[0], "seed"},          // 0:1
            {pixels, 20, 10, new int[] {1, 1}, new int[] {0, 0, 5, 5}, new double[0], new int[0], "seed"},  // no weight
            {pixels, 20, 10, new int[] {1, 1}, new int[0], new double[0], new int[] {0, 0, 5}, "seed"},     // short keep
            {pixels, 21, 10, new int[] {1, 1}, new int[0], new double[0], new int[0], "seed"},          // short pixels
            {pixels, 20, 10, new int[] {1, 1}, null, new double[0], new int[0], "seed"},
            {pixels, 20, 10, new int[] {1, 1}, new int[] {0, 0, 0, 5}, new double[] {1.0}, new int[0], "seed"},  // 0 wide
            {pixels, 20, 10, new int[] {1, 1}, new int[] {0, 0, 5, 5}, new double[] {Double.NaN}, new int[0], "seed"},
            {pixels, 20, 10, new int[] {1, 1}, new int[0], new double[0], new int[0], "Photo"},  // no such model
            {pixels, 20, 10, new int[] {1, 1}, new int[0], new double[0], new int[0], null},
        };
        for (Object[] call : calls) {
            InvocationTargetException e = assertThrows(InvocationTargetException.class,
                    () -> findCrops.invoke(null, call));
            assertTrue(e.getCause() instanceof IllegalArgumentException || e.getCause() instanceof NullPointerException,
                    "got " + e.getCause());
        }
        int[] found = (int[]) findCrops.invoke(null, pixels, 20, 10, new int[] {1, 1}, new int[0], new double[0],
                new int[0], "photo");
        assertEquals(7, found.length);
        assertEquals(10, found[4], "the square of 20 x 10");
        assertEquals(1, found[6], "kept");
    }
}
