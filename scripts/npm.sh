#!/usr/bin/env bash
# Installs the npm packages pinned in package-lock.json (web fonts, browser test driver) into
# node_modules with `npm ci`, unless node_modules already matches the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=node_modules/.nuvro-lock.sha256
want=$(sha256sum package-lock.json)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi
npm ci --no-audit --no-fund --loglevel=error
echo "$want" > "$stamp"
