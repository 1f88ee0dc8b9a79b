#!/bin/sh
# Runs the program as WebKitWebDriver would and records its exit code, which
# the driver itself never reports (see recordExit in rig.mjs).
"$KS_E2E_REAL_BINARY" "$@"
echo $? > "$KS_E2E_EXIT_FILE"
