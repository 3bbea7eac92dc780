#!/bin/sh
# scripts/run and scripts/run-presenter from a folder of the caller's: the
# program they start finds the file named by a relative path. The scripts
# run from a copy of the checkout whose build steps and programs are
# stand-ins: `scripts/deps` and `cmake` do nothing, the program reports
# whether it can read each argument it was given.
#   scripts_run_test.sh <checkout>
set -u
checkout="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

mkdir -p "$dir/copy/scripts" "$dir/copy/build-release/bin" "$dir/copy/build-release/loxeran/bin" \
	"$dir/tools" "$dir/caller"
cp "$checkout/scripts/run" "$checkout/scripts/run-presenter" "$dir/copy/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$dir/copy/scripts/deps"
printf '#!/bin/sh\nexit 0\n' > "$dir/tools/cmake"
stand_in='#!/bin/sh
for argument in "$@"; do
	if [ -r "$argument" ]; then echo "read $argument"; else echo "missing $argument"; fi
done
'
printf '%s' "$stand_in" > "$dir/copy/build-release/bin/vantrel"
printf '%s' "$stand_in" > "$dir/copy/build-release/loxeran/bin/loxeran"
chmod +x "$dir/copy/scripts/deps" "$dir/tools/cmake" "$dir/copy/build-release/bin/vantrel" \
	"$dir/copy/build-release/loxeran/bin/loxeran"
echo "show" > "$dir/caller/show.hqtz"

cd "$dir/caller"
for script in run run-presenter; do
	out=$(PATH="$dir/tools:$PATH" ../copy/scripts/$script show.hqtz 2>/dev/null) || fail "$script failed: $out"
	[ "$out" = "read show.hqtz" ] || fail "$script did not pass the caller's relative path: $out"
done
echo "passed"
