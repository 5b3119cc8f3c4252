#!/usr/bin/env bash
# The demo: the program on this computer's demo workspace, with the demo's online business
# running beside it on loopback, so moving the workspace online works end to end.
set -euo pipefail

build=$1
home=$2
service="$build/dist/runtime/nabru-workspace-service"
online_root="$home/online"
owner=harish@kesarbagh.example
# Settings with defaults of their own; set them to use other ones.
owner_password=${NABRU_DEMO_OWNER_PASSWORD:-kesarbagh-demo-2027}
staff_password=${NABRU_DEMO_STAFF_PASSWORD:-kesarbagh-staff-2027}

mkdir -p "$online_root"
started=$(mktemp)
"$service" serve --shared --owner "$owner" --seed empty --data-root "$online_root" --port 0 >"$started" 2>&1 &
online_pid=$!
trap 'kill "$online_pid" 2>/dev/null || true; rm -f "$started"' EXIT

origin=""
for _ in $(seq 1 200); do
  origin=$(grep -o '"origin":"[^"]*"' "$started" | head -n 1 | cut -d'"' -f4 || true)
  [ -n "$origin" ] && break
  kill -0 "$online_pid" 2>/dev/null || { cat "$started" >&2; exit 1; }
  sleep 0.1
done
[ -n "$origin" ] || { echo "The demo's online business did not start." >&2; exit 1; }

cat <<TEXT
Demo online business: $origin/nabru (empty until you move the workspace there)
  On this computer "Staff sign-in" as "harish" with "$owner_password" opens the demo as its
  owner (teammates: "$staff_password"); Settings > Workspace & sync then copies it online. The
  online business's owner is $owner, whose first sign-in there sets its password.
TEXT

# An update to offer: version 0.3.42 of the stand-in installer, in a feed signed with a key made now
# whose public half the program is told to trust.
update_feed="$home/demo-update-feed"
update_key=$("$service" update-client publish "$update_feed" 0.3.42 "$build/dist/runtime/nabru-stand-in-installer" \
  "Faster order sync for Surat and Ludhiana branches." "Barcode stickers print a whole size set on one sheet.")

NABRU_DATA_HOME="$home" NABRU_ONLINE_SERVICE="$origin/nabru" \
  NABRU_SEED_OWNER_PASSWORD="$owner_password" NABRU_SEED_STAFF_PASSWORD="$staff_password" \
  NABRU_UPDATE_FEED="$update_feed" NABRU_UPDATE_TRUSTED_KEY="$update_key" \
  "$build/dist/nabru_sales" --demo
