#!/usr/bin/env bash
# Puts seeded PostgreSQL load boards back to schema version 2 (the counters' key index without the count),
# so that a server built before schema version 3 can be measured on them side by side with a newer one
# (kd_backend_load --reuse --server OLD,NEW). The newer server migrates them again when it starts. Each
# board takes one index build over its counters (about 2 minutes at 100,000,000 entries).
#
#   bench/backend/pg-schema-2.sh URL SCHEMA [SCHEMA...]      e.g. ... "$KD_TEST_POSTGRES_URL" kd_load_1000000
set -euo pipefail
if [[ $# -lt 2 ]]; then
    echo "usage: $0 URL SCHEMA [SCHEMA...]" >&2
    exit 2
fi
url=$1
shift
for schema in "$@"; do
    if [[ ! $schema =~ ^kd_load_[0-9]+$ ]]; then
        echo "$0: $schema is not a load board schema (kd_load_N)" >&2
        exit 2
    fi
    version=$(psql "$url" -At -v ON_ERROR_STOP=1 -c "SELECT version FROM $schema.kd_schema_version")
    if [[ $version == 2 ]]; then
        echo "$schema: already at schema version 2"
        continue
    fi
    if [[ $version != 3 ]]; then
        echo "$0: $schema is at schema version $version; only 3 goes back to 2" >&2
        exit 1
    fi
    start=$(date +%s)
    psql "$url" -q -v ON_ERROR_STOP=1 <<SQL
SET maintenance_work_mem = '256MB';
BEGIN;
ALTER TABLE $schema.rank_counts DROP CONSTRAINT rank_counts_pkey,
    ADD CONSTRAINT rank_counts_pkey PRIMARY KEY (board, level, node);
UPDATE $schema.kd_schema_version SET version = 2;
COMMIT;
SQL
    echo "$schema: back at schema version 2 after $(($(date +%s) - start)) s"
done
