#!/usr/bin/env bash
# Fails when a source under src/ includes a subsystem that its folder may not use. The table
# below is the intended layering, stated once: the build holds each target to the headers of
# what it links (cmake/Subsystem.cmake), and this check holds the link lines to the table.
# A source whose name holds "test" may also include the tests' fakes (tests/fakes/...).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may=(
  [base]=""
  [config]="base"
  [autostart]="base"
  [vpn]="base"
  [httpd]="base"
  [secret]="base"
  [ostrel]="base config"
  [native]="base"
  [share]="base"
  [server]="base config autostart vpn httpd secret ostrel share"
  [app]="base config autostart vpn httpd secret ostrel native share server"
)

failed=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ ! -v may[$folder] ]]; then
    echo "src/$folder: not in the layering table of $0"
    failed=1
    continue
  fi
  allowed=" $folder ${may[$folder]} "
  while IFS=: read -r file line target; do
    used=${target%%/*}
    [[ $target == */* ]] || continue
    if [[ $used == tests && $(basename "$file") == *test* && $target == tests/fakes/* ]]; then
      continue
    fi
    # Only our own folders are layered; other quoted includes are not ours to judge.
    [[ -d src/$used || $used == tests ]] || continue
    if [[ $allowed != *" $used "* ]]; then
      echo "$file:$line: src/$folder may not include $target"
      failed=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$dir" |
           sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)"$/:\1/')
done
exit $failed
