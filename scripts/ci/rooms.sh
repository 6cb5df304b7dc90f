#!/usr/bin/env bash
# The rooms' order: fails on any include that points up the house (scripts/check_rooms.py,
# which reads codec/README.md's map), before anything is built.
set -euo pipefail
cd "$(dirname "$0")/../.."
/usr/bin/python3 scripts/check_rooms.py
