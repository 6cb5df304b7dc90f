# Thin wrapper over the CMake presets. `make demo` builds the command alone and runs it on
# the bundled sample; `make test` checks the test dependencies, then configures, builds and
# runs every test.
JOBS ?= $(shell nproc)
# The demo's build speaks only when it fails: its log is in build/minimal.log.
QUIET_LOG = >>build/minimal.log 2>&1 || { cat build/minimal.log; exit 1; }

.PHONY: all build deps test asan no-clones tsan debug fuzz demo package compare clean \
  aarch64 s390x windows dist-windows web

all: build

deps:
	@scripts/test_deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

# Every loop built once, plainly, without processor clones: the paths that the loader picks
# on no machine with the newer instructions, under the whole suite.
no-clones: deps
	cmake --preset no-clones
	cmake --build --preset no-clones -j $(JOBS)
	ctest --preset no-clones

# ThreadSanitizer over the API tests and the codec's thread tests, on a build without
# processor clones: their resolvers would run before ThreadSanitizer starts.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

# The libFuzzer targets (clang), in build/fuzz/fuzz; .ci/run replays their corpora and runs them.
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Builds only the library and the command (no tests, benchmarks or Python), then compresses
# and restores the bundled sample at every level and checks every pixel.
demo:
	@scripts/test_deps.sh --build
	@echo "Building the zantro command in build/minimal ..."
	@mkdir -p build && : >build/minimal.log
	@cmake --preset minimal $(QUIET_LOG)
	@cmake --build --preset minimal -j $(JOBS) $(QUIET_LOG)
	@scripts/demo.sh build/minimal/app/zantro build/demo

# Debian packages (zantro, libzantro0, libzantro-dev, and python3-zantro where the Python
# package is built) of a release build for /usr, in build/package, with Debian's hardening
# (stack protector, fortify, relro, bindnow) from dpkg-buildflags; CMake takes the
# preprocessor's flags with the compiler's.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	@command -v dpkg-buildflags >/dev/null || { echo "make package needs dpkg-dev (apt-get install dpkg-dev)" >&2; exit 1; }
	cmake --preset package \
	  -DCMAKE_C_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB
	@echo "Debian packages in build/package:" && ls build/package/*.deb

# Cross builds: 64-bit ARM and big-endian IBM Z Linux under qemu-user (Debian's
# g++-aarch64-linux-gnu or g++-s390x-linux-gnu, qemu-user and googletest), and 64-bit Windows
# under wine (g++-mingw-w64-x86-64-posix, wine and googletest). Each runs its test suites,
# then compares with the native build the files of a set of images at every level, by
# SHA-256, and the command's messages and files case by case; on Windows, also that Ctrl-C
# leaves no temporary file.
aarch64 s390x windows: build
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS)
	ctest --preset $@
	scripts/same_bytes.sh build/release/app/zantro build/$@/tests/zantro-emulated build/$@/same-bytes
	scripts/same_behaviour.sh build/release/app/zantro build/$@/tests/zantro-emulated build/$@/same-behaviour
	if [ $@ = windows ]; then scripts/windows_interrupt.sh build/windows/bin/zantro.exe build/windows/interrupt; fi

# The Windows zip, in build/dist: zantro.exe, the DLL, its import library, the static library,
# the header and a README, checked by building and running a program with each library.
dist-windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target zantro zantro_shared zantro_static
	scripts/dist_windows.sh build/windows build/dist

# Measures Zantro against the peer codecs on the photograph corpus (or on DIR=folder of PPM
# images) and rewrites docs/benchmarks.md with its charts.
compare: build
	bench/compare/run.sh $(DIR)

# libzantro for WebAssembly (emscripten), the npm package made with npm pack, and the page,
# in build/web: zantro-VERSION.tgz, and site/ for any static server. scripts/ci/web.sh tests
# them in Node and in Chromium.
web:
	JOBS=$(JOBS) web/build.sh build/web

clean:
	rm -rf build
