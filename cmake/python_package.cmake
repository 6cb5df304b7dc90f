# The Python package's install rule and its Debian package, python3-zantro: the staged package
# (the pure-Python modules and the extension) under lib/python3/dist-packages, where Debian's
# python3 finds it.
find_package(Python3 COMPONENTS Interpreter)
install(DIRECTORY ${PROJECT_BINARY_DIR}/python/zantro
  DESTINATION lib/python3/dist-packages COMPONENT python
  FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
# The extension as a target, so that the packages get it stripped like every other binary.
install(TARGETS zantro_python LIBRARY DESTINATION lib/python3/dist-packages/zantro
  COMPONENT python)

math(EXPR ZANTRO_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zantro)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${ZANTRO_PYTHON_NEXT_MINOR}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pil, python3-distributed, python3-tqdm")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "lossless codec for 24-bit colour images (Python 3)
The zantro module compresses and restores numpy images losslessly in memory,
reads and writes .zan files, opens them in Pillow, and compresses whole
folders of images on all cores or across a dask.distributed cluster
(python3 -m zantro).")
