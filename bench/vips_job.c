/* The whole-process job's peer: libvips decodes the picture once and saves each of the across x
 * down crops as a JPEG at quality 85, as "segN.jpg" in the folder named.
 * Usage: vips_job PICTURE OUTPUT-FOLDER ACROSS DOWN */
#include <stdio.h>
#include <stdlib.h>

#include <vips/vips.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: vips_job PICTURE OUTPUT-FOLDER ACROSS DOWN\n");
        return 2;
    }
    if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
    VipsImage* in = vips_image_new_from_file(argv[1], NULL);
    if (!in) vips_error_exit(NULL);
    const int across = atoi(argv[3]), down = atoi(argv[4]);
    const int w = in->Xsize / across, h = in->Ysize / down;
    int n = 0;
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            VipsImage* crop = NULL;
            char name[4096];
            if (vips_crop(in, &crop, c * w, r * h, w, h, NULL)) vips_error_exit(NULL);
            snprintf(name, sizeof name, "%s/seg%d.jpg", argv[2], ++n);
            if (vips_jpegsave(crop, name, "Q", 85, NULL)) vips_error_exit(NULL);
            g_object_unref(crop);
        }
    g_object_unref(in);
    vips_shutdown();
    return 0;
}
