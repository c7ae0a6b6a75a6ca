"""Translates the text in a picture: usage translate_image.py PATH TARGET [--no-vl].

The picture is read with Tesseract (always: "--no-vl" concerns documents only), each block of
text is covered with the colour around it and its translation written into the same box. The
result is written beside the input as "<stem>.<target>.<ext>" (PNG for HEIC)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ov_jobs  # noqa: E402
import picture_road  # noqa: E402

EXTENSIONS = {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "webp", "heic"}


def main():
    path, target, _use_vl = ov_jobs.parse_args(sys.argv, "translate_image.py")

    def job():
        ov_jobs.check_target(target)
        ov_jobs.check_input(path, EXTENSIONS)
        ov_jobs.check_output_name(path, target, picture_road.output_ext(path))
        return picture_road.translate_picture_file(path, target)

    ov_jobs.run(job)


if __name__ == "__main__":
    main()
