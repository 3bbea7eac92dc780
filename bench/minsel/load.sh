#!/usr/bin/env bash
# Load run on loopback: wrk with 50 connections for 10 seconds against the
# library's HTTP server and against nginx, both serving the same file.
# Prints requests per second and the 99th percentile latency of each, and
# the server's open descriptors before and after the run.
# Usage: bench/minsel/load.sh <build folder> (an optimised build).
set -euo pipefail
build=${1:?build folder}
work=$(mktemp -d /tmp/minsel_load.XXXXXX)
trap 'kill $server $nginx 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/www"
head -c 1024 /dev/zero | tr '\0' 'x' > "$work/www/page.html"

"$build/minsel/minsel_serve" 17272 "$work/www" > "$work/serve.log" &
server=$!
cat > "$work/nginx.conf" <<CONF
user root;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
daemon off;
events { worker_connections 1024; }
http {
	access_log off;
	default_type text/html;
	server {
		listen 127.0.0.1:17273;
		root $work/www;
	}
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx=$!
sleep 1

before=$(ls /proc/$server/fd | wc -l)
for target in minsel:17272 nginx:17273; do
	name=${target%%:*}
	port=${target##*:}
	result=$(wrk -t2 -c50 -d10s --latency "http://127.0.0.1:$port/page.html")
	rps=$(awk '/Requests\/sec/ {print $2}' <<<"$result")
	p99=$(awk '$1 == "99%" {print $2}' <<<"$result")
	errors=$(grep -E 'Socket errors|Non-2xx' <<<"$result" || true)
	echo "$name: $rps requests/s, p99 $p99 ${errors:+($errors)}"
done
sleep 2
after=$(ls /proc/$server/fd | wc -l)
echo "minsel_serve descriptors: $before before, $after after"
