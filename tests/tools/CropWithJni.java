// SPDX-License-Identifier: Apache-2.0
import com.qorvi.pictra.imgdeform.FindRect;
import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/** Prints "width height x y w h" for each picture, as the JVM path crops it. */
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
            int[] pixels = image.getRGB(0, 0, width, height, null, 0, width);
            int[] rect = new int[4];
            FindRect.GetLocationIC(pixels, width, height, rect);
            System.out.println(width + " " + height + " " + rect[0] + " " + rect[1] + " "
                    + rect[2] + " " + rect[3]);
        }
    }
}
