#!/usr/bin/env bash
# Load runs on loopback against the library's HTTP server (minsel_serve,
# one server thread) beside nginx with one worker, 10 seconds each:
#  1. a 1 KB file: wrk -t2 -c50 GETs it from both;
#  2. XML-RPC "CheckConnection": wrk -t4 -c64 POSTs the call to the
#     library's XML-RPC handler (a trivial executor answering as the
#     presenter does), while nginx serves a static file holding the same
#     127-byte reply to GETs, the nearest thing it can do;
#  3. studio call latency (pressure.py): CheckConnection calls over one
#     kept-alive connection, alone, beside 70 slow senders and beside 4
#     non-readers.
# The load runs give the server nginx's room (1024 connections, any number
# from one address, as wrk's all come from 127.0.0.1); the latency runs
# keep the presenter's limits.
# Prints requests per second and 99th percentile latency of each, and the
# server's open descriptors before and after.
# Usage: bench/minsel/load.sh <build folder> (an optimised build).
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/minsel_load.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT

mkdir "$work/www"
head -c 1024 /dev/zero | tr '\0' 'x' > "$work/www/page.html"
printf '<methodResponse>\n\t<params>\n\t\t<param>\n\t\t\t<value>\n\t\t\t\t<string>1.0.5</string>\n\t\t\t</value>\n\t\t</param>\n\t</params>\n</methodResponse>' > "$work/www/check.xml"

"$build/minsel/minsel_serve" 17272 "$work/www" 1024 1024 > "$work/serve.log" &
pids+=($!)
server=$!
"$build/minsel/minsel_serve" 17274 --rpc > "$work/rpc.log" &
pids+=($!)
"$build/minsel/minsel_serve" 17275 --rpc 1024 1024 > "$work/rpc-load.log" &
pids+=($!)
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
pids+=($!)
sleep 1

report() {
	local name=$1 result=$2
	rps=$(awk '/Requests\/sec/ {print $2}' <<<"$result")
	p99=$(awk '$1 == "99%" {print $2}' <<<"$result")
	errors=$(grep -E 'Socket errors|Non-2xx' <<<"$result" || true)
	echo "$name: $rps requests/s, p99 $p99 ${errors:+($errors)}"
}

before=$(ls /proc/$server/fd | wc -l)
echo "1 KB file, wrk -t2 -c50 -d10s:"
report "  minsel" "$(wrk -t2 -c50 -d10s --latency http://127.0.0.1:17272/page.html)"
report "  nginx " "$(wrk -t2 -c50 -d10s --latency http://127.0.0.1:17273/page.html)"
echo "CheckConnection, wrk -t4 -c64 -d10s:"
report "  minsel XML-RPC       " "$(wrk -t4 -c64 -d10s --latency -s "$here/check_connection.lua" http://127.0.0.1:17275/RPC2)"
report "  nginx same-size file " "$(wrk -t4 -c64 -d10s --latency http://127.0.0.1:17273/check.xml)"
echo "Studio CheckConnection calls, 10 s each:"
for attack in none slow nonread; do
	echo "  $(timeout 60 python3 "$here/pressure.py" 17274 $attack 10)"
done
sleep 2
after=$(ls /proc/$server/fd | wc -l)
echo "minsel_serve descriptors: $before before, $after after"
