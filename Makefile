# Thin wrapper over the CMake presets. `make test` configures, builds and runs every test.
JOBS ?= $(shell nproc)

.PHONY: all build test asan debug fuzz demo package compare clean

all: build

build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

debug:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

# The libFuzzer targets (clang), in build/fuzz/fuzz; .ci/run replays their corpora and runs them.
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Compresses and restores the bundled sample at every level and checks every pixel.
demo: build
	scripts/demo.sh build/release/app/zantro build/demo

# A Debian package of the release build, in build/package.
package: build
	cpack --config build/release/CPackConfig.cmake -B build/package

# Measures Zantro against the peer codecs on the photograph corpus (or on DIR=folder of PPM
# images) and rewrites docs/benchmarks.md with its charts.
compare: build
	bench/compare/run.sh $(DIR)

clean:
	rm -rf build
