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
# Prints requests per second, 99th percentile latency and the server's
# processor time per request of each run, the medians of each side, and
# the server's open descriptors before and after.
#
# The machine may be busy with other work, so the two wrk comparisons
# alternate the library's server and nginx for several rounds (ROUNDS, 3 by
# default), and every run prints the load average. With four cores or
# more, both servers run on the same one core and the load tools on two
# others, so that neither side gets a core the other lacks (the studio
# latency runs, which compare with nothing, are not pinned). Processor time
# per request (user and system, from /proc) is disturbed less by other
# work than requests per second.
# Usage: [ROUNDS=n] bench/minsel/load.sh <build folder> (an optimised build).
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/minsel_load.XXXXXX)
rounds=${ROUNDS:-3}
pids=()
serve_on=()
load_on=()
cores=$(nproc)
if (( cores >= 4 )); then
	serve_on=(taskset -c $((cores - 1)))
	load_on=(taskset -c $((cores - 3)),$((cores - 2)))
fi
hz=$(getconf CLK_TCK)
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT

mkdir "$work/www"
head -c 1024 /dev/zero | tr '\0' 'x' > "$work/www/page.html"
printf '<methodResponse>\n\t<params>\n\t\t<param>\n\t\t\t<value>\n\t\t\t\t<string>1.0.5</string>\n\t\t\t</value>\n\t\t</param>\n\t</params>\n</methodResponse>' > "$work/www/check.xml"

"${serve_on[@]}" "$build/minsel/minsel_serve" 17272 "$work/www" 1024 1024 > "$work/serve.log" &
pids+=($!)
server=$!
"$build/minsel/minsel_serve" 17274 --rpc > "$work/rpc.log" &
pids+=($!)
"${serve_on[@]}" "$build/minsel/minsel_serve" 17275 --rpc 1024 1024 > "$work/rpc-load.log" &
pids+=($!)
rpc_server=$!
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
"${serve_on[@]}" nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
nginx_master=$!
sleep 1
nginx_worker=$(pgrep -P "$nginx_master" | head -n 1)

cpu_ticks() {
	awk '{print $14 + $15}' "/proc/$1/stat"
}

# wrk's latency ("850.00us", "25.90ms", "1.02s") in milliseconds.
in_millis() {
	awk '{v = $1 + 0; if ($1 ~ /us$/) v /= 1000; else if ($1 !~ /ms$/) v *= 1000; printf "%.2f", v}' <<<"$1"
}

median() {
	printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# One wrk run against the server with process id pid; appends its
# requests/s and p99 (ms) to the named arrays.
measure() {
	local name=$1 pid=$2
	local -n rates=$3 p99s=$4
	shift 4
	local before after result
	before=$(cpu_ticks "$pid")
	result=$("${load_on[@]}" wrk "$@")
	after=$(cpu_ticks "$pid")
	local rate p99 requests errors cpu
	rate=$(awk '/Requests\/sec/ {print $2}' <<<"$result")
	p99=$(in_millis "$(awk '$1 == "99%" {print $2}' <<<"$result")")
	requests=$(awk '/requests in/ {print $1}' <<<"$result")
	errors=$(grep -E 'Socket errors|Non-2xx' <<<"$result" || true)
	cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v n="$requests" 'BEGIN {printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0)}')
	echo "  $name: $rate requests/s, p99 $p99 ms, $cpu us CPU/request, load $(cut -d' ' -f1 /proc/loadavg) ${errors:+($errors)}"
	rates+=("$rate")
	p99s+=("$p99")
}

# compare <ours name> <ours pid> <ours URL> <nginx name> <nginx URL> <ours' wrk
# script or ""> <wrk options...>
compare() {
	local ours=$1 ours_pid=$2 ours_url=$3 theirs=$4 theirs_url=$5 script=$6
	shift 6
	local ours_rates=() ours_p99s=() theirs_rates=() theirs_p99s=()
	for ((round = 1; round <= rounds; round++)); do
		measure "$ours" "$ours_pid" ours_rates ours_p99s "$@" ${script:+-s "$script"} "$ours_url"
		measure "$theirs" "$nginx_worker" theirs_rates theirs_p99s "$@" "$theirs_url"
	done
	local ours_rate theirs_rate
	ours_rate=$(median "${ours_rates[@]}")
	theirs_rate=$(median "${theirs_rates[@]}")
	echo "  medians of $rounds: $ours $ours_rate requests/s, p99 $(median "${ours_p99s[@]}") ms;" \
		"$theirs $theirs_rate requests/s, p99 $(median "${theirs_p99s[@]}") ms;" \
		"ratio $(awk -v a="$ours_rate" -v b="$theirs_rate" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
}

before=$(ls /proc/$server/fd | wc -l)
echo "1 KB file, wrk -t2 -c50 -d10s, $rounds rounds, ${serve_on[*]:-unpinned}:"
compare "minsel" "$server" http://127.0.0.1:17272/page.html "nginx " http://127.0.0.1:17273/page.html "" \
	-t2 -c50 -d10s --latency
echo "CheckConnection, wrk -t4 -c64 -d10s, $rounds rounds:"
compare "minsel XML-RPC      " "$rpc_server" http://127.0.0.1:17275/RPC2 "nginx same-size file" \
	http://127.0.0.1:17273/check.xml "$here/check_connection.lua" -t4 -c64 -d10s --latency
echo "Studio CheckConnection calls, 10 s each:"
for attack in none slow nonread; do
	echo "  $(timeout 60 python3 "$here/pressure.py" 17274 $attack 10)"
done
sleep 2
after=$(ls /proc/$server/fd | wc -l)
echo "minsel_serve descriptors: $before before, $after after"
