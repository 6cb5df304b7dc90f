#!/usr/bin/env bash
# The package's tests against its tarball, installed as a user installs it:
#   run_node_tests.sh zantro-VERSION.tgz FIXTURES ZANTRO_COMMAND
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tarball="$(realpath "$1")"
fixtures="$(realpath "$2")"
command="$(realpath "$3")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '{"name": "zantro-tests", "private": true, "type": "module"}\n' >package.json
# The tarball has no dependencies: nothing is fetched.
npm install --offline --no-audit --no-fund --silent "$tarball"
cp "$here/package.test.mjs" .
ZANTRO_FIXTURES="$fixtures" ZANTRO_COMMAND="$command" node --test package.test.mjs
