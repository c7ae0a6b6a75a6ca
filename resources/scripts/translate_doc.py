"""Translates a document: usage translate_doc.py PATH TARGET [--no-vl].

PDF, Office documents (docx, pptx, xlsx), text (txt, md, srt, vtt, csv, html, htm) and pictures.
The result is written beside the input as "<stem>.<target>.<ext>" (the next free name when that
exists) and its absolute path printed last on standard output; progress goes to standard error.
"--no-vl" leaves PDF pages without a text layer as they are instead of reading them with
Tesseract."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ov_jobs  # noqa: E402

TEXT = {"txt", "md", "srt", "vtt", "csv", "html", "htm"}
PICTURES = {"png", "jpg", "jpeg", "heic", "webp", "tiff"}
EXTENSIONS = {"pdf", "docx", "pptx", "xlsx"} | TEXT | PICTURES


def translate(path, target, use_vl):
    ext = ov_jobs.check_input(path, EXTENSIONS)
    import picture_road
    ov_jobs.check_output_name(path, target, picture_road.output_ext(path))
    if ext == "pdf":
        import doc_pdf
        return doc_pdf.translate(path, target, use_vl)
    if ext == "docx":
        import doc_word
        return doc_word.translate(path, target)
    if ext in ("pptx", "xlsx"):
        import doc_office
        return doc_office.translate_package(path, target, ext)
    if ext in TEXT:
        import doc_text
        return doc_text.translate(path, target, ext)
    return picture_road.translate_picture_file(path, target)


def main():
    path, target, use_vl = ov_jobs.parse_args(sys.argv, "translate_doc.py")

    def job():
        ov_jobs.check_target(target)
        return translate(path, target, use_vl)

    ov_jobs.run(job)


if __name__ == "__main__":
    main()
