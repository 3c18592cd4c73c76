// SPDX-License-Identifier: Apache-2.0
import com.qorvi.pictra.imgdeform.FindRect;
import java.awt.image.BufferedImage;
import java.io.DataInputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import javax.imageio.ImageIO;

/**
 * Prints "width height x y w h" for each picture, as the documented JVM recipe
 * crops it: decode the stored pixels, turn them upright by the file's EXIF
 * orientation (ImageIO, like Android's BitmapFactory, ignores it), then call
 * GetLocationIC. The sizes printed are the upright picture's.
 */
public final class CropWithJni {
    private CropWithJni() {}

    public static void main(String[] args) throws Exception {
        for (String path : args) {
            BufferedImage image = ImageIO.read(new File(path));
            if (image == null) {
                throw new IllegalArgumentException(path + ": ImageIO cannot read it");
            }
            int width = image.getWidth();
            int height = image.getHeight();
            int[] stored = image.getRGB(0, 0, width, height, null, 0, width);
            int orientation = exifOrientation(new File(path));
            int[] size = {width, height};
            int[] pixels = upright(stored, size, orientation);
            int[] rect = new int[4];
            FindRect.GetLocationIC(pixels, size[0], size[1], rect);
            System.out.println(size[0] + " " + size[1] + " " + rect[0] + " " + rect[1] + " "
                    + rect[2] + " " + rect[3]);
        }
    }

    /** What ExifInterface.getAttributeInt(TAG_ORIENTATION, 1) gives on Android: 1..8, 1 if absent. */
    static int exifOrientation(File file) throws IOException {
        try (DataInputStream in = new DataInputStream(new FileInputStream(file))) {
            if (in.readUnsignedShort() != 0xFFD8) {
                return 1; // not a JPEG
            }
            while (true) {
                int marker = in.readUnsignedShort();
                if ((marker & 0xFF00) != 0xFF00 || marker == 0xFFDA || marker == 0xFFD9) {
                    return 1;
                }
                int length = in.readUnsignedShort() - 2;
                byte[] segment = new byte[length];
                in.readFully(segment);
                if (marker == 0xFFE1 && length > 14 && segment[0] == 'E' && segment[1] == 'x'
                        && segment[2] == 'i' && segment[3] == 'f') {
                    return orientationFromTiff(segment, 6);
                }
            }
        }
    }

    private static int orientationFromTiff(byte[] b, int tiff) {
        boolean big = b[tiff] == 'M';
        int ifd = tiff + read(b, tiff + 4, 4, big);
        int count = read(b, ifd, 2, big);
        for (int i = 0; i < count; i++) {
            int entry = ifd + 2 + 12 * i;
            if (entry + 12 > b.length) {
                return 1;
            }
            if (read(b, entry, 2, big) == 0x0112) {
                int value = read(b, entry + 8, 2, big);
                return value >= 1 && value <= 8 ? value : 1;
            }
        }
        return 1;
    }

    private static int read(byte[] b, int at, int n, boolean big) {
        int v = 0;
        for (int i = 0; i < n; i++) {
            int byteValue = b[at + (big ? i : n - 1 - i)] & 0xFF;
            v = (v << 8) | byteValue;
        }
        return v;
    }

    /**
     * The upright pixels for an EXIF orientation (what Matrix.postRotate and
     * postScale do on Android); size holds the stored width and height and
     * gets the upright ones.
     */
    static int[] upright(int[] stored, int[] size, int orientation) {
        int w = size[0];
        int h = size[1];
        boolean swap = orientation >= 5 && orientation <= 8;
        int uw = swap ? h : w;
        int uh = swap ? w : h;
        int[] out = new int[stored.length];
        for (int v = 0; v < uh; v++) {
            for (int u = 0; u < uw; u++) {
                int x;
                int y;
                switch (orientation) {
                    case 2: x = w - 1 - u; y = v; break;
                    case 3: x = w - 1 - u; y = h - 1 - v; break;
                    case 4: x = u; y = h - 1 - v; break;
                    case 5: x = v; y = u; break;
                    case 6: x = v; y = h - 1 - u; break;
                    case 7: x = w - 1 - v; y = h - 1 - u; break;
                    case 8: x = w - 1 - v; y = u; break;
                    default: x = u; y = v; break;
                }
                out[v * uw + u] = stored[y * w + x];
            }
        }
        size[0] = uw;
        size[1] = uh;
        return out;
    }
}
