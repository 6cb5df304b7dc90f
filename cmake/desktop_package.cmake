# The desktop's Debian packages: zantro-pixbuf-loader (the gdk-pixbuf loader module, which
# gdk-pixbuf's own trigger adds to its loader cache, and the thumbnailer entry) and
# zantro-qt6-plugin (the Qt 6 image plugin), each where its module is built. The MIME type
# comes with the zantro package: gdk-pixbuf needs it, Qt tells the files by their bytes.
if(ZANTRO_PACKAGE_PIXBUF)
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_NAME zantro-pixbuf-loader)
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_SECTION graphics)
  # gdk-pixbuf picks a loader by the file's MIME type, which the zantro package brings.
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_DEPENDS "zantro (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_RECOMMENDS "libgdk-pixbuf2.0-bin")
  set(CPACK_DEBIAN_PIXBUF_DESCRIPTION "Zantro image loader for gdk-pixbuf
Lets every program that reads images through gdk-pixbuf (image viewers, the
file manager's thumbnails, GTK programs) open Zantro files (.zan) of both
forms, a strip at a time as the bytes arrive, and makes thumbnails without
holding the whole image.")
endif()
if(ZANTRO_PACKAGE_QT)
  set(CPACK_DEBIAN_QT_PACKAGE_NAME zantro-qt6-plugin)
  set(CPACK_DEBIAN_QT_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_QT_PACKAGE_RECOMMENDS "zantro")
  set(CPACK_DEBIAN_QT_DESCRIPTION "Zantro image plugin for Qt 6
Lets every Qt 6 program that reads images through QImageReader open Zantro
files (.zan) of both forms, and write framed Zantro files through
QImageWriter.")
endif()
