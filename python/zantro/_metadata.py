"""The metadata a framed file carries (an ICC profile, Exif and XMP), taken from a Pillow
image of any format that holds it and given back to a PNG. Pillow keeps each in its own
place per format: info["icc_profile"] and info["exif"] nearly everywhere, XMP as PNG's iTXt
text, JPEG's APP1 segment or TIFF's tag 700."""

from PIL import PngImagePlugin

NAMES = ("icc_profile", "exif", "xmp")

_PNG_XMP_KEY = "XML:com.adobe.xmp"
_JPEG_XMP_PREFIX = b"http://ns.adobe.com/xap/1.0/\x00"
_TIFF_XMP_TAG = 700


def _as_bytes(item):
    if item is None or isinstance(item, bytes):
        return item or None
    if isinstance(item, str):
        return item.encode("utf-8") or None
    return bytes(item) or None


def _xmp_of(image):
    for key in ("xmp", _PNG_XMP_KEY):
        if image.info.get(key):
            return _as_bytes(image.info[key])
    for marker, data in getattr(image, "applist", []):
        if marker == "APP1" and data.startswith(_JPEG_XMP_PREFIX):
            return data[len(_JPEG_XMP_PREFIX):] or None
    tags = getattr(image, "tag_v2", None)
    if tags is not None and _TIFF_XMP_TAG in tags:
        return _as_bytes(tags[_TIFF_XMP_TAG])
    return None


def metadata_of(image):
    """{"icc_profile": ..., "exif": ..., "xmp": ...} of a Pillow image, each bytes or None."""
    return {
        "icc_profile": _as_bytes(image.info.get("icc_profile")),
        "exif": _as_bytes(image.info.get("exif")),
        "xmp": _xmp_of(image),
    }


def png_options(metadata):
    """The keywords of Image.save(format="PNG") that store the metadata in the PNG."""
    options = {}
    if metadata.get("icc_profile"):
        options["icc_profile"] = metadata["icc_profile"]
    if metadata.get("exif"):
        options["exif"] = metadata["exif"]
    if metadata.get("xmp"):
        text = PngImagePlugin.PngInfo()
        text.add_itxt(_PNG_XMP_KEY, metadata["xmp"].decode("utf-8", "replace"))
        options["pnginfo"] = text
    return options
