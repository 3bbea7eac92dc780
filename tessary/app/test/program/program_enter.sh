# Sourced first by each of the studio's program tests, with the tools the
# test needs in $needs: checks that they are installed, then runs the test
# again in a network and mount namespace of its own, where
# program_world.sh lays out its world. Fails where either is missing.
for tool in unshare $needs; do
	command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is not installed"; exit 1; }
done
if [ "${VANTREL_TEST_INSIDE:-}" != 1 ]; then
	unshare -n -m true 2>/dev/null || { echo "FAILED: cannot make a private namespace"; exit 1; }
	VANTREL_TEST_INSIDE=1 exec unshare -n -m sh "$0" "$@"
fi
