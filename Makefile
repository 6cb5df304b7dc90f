# Thin wrapper over the CMake presets. `make test` configures, builds and runs every test.
JOBS ?= $(shell nproc)

.PHONY: all build test asan debug clean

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

clean:
	rm -rf build
