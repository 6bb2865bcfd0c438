'use strict';
// bench/node/duckdb.js THREADS OUT CSV...
//
// Joins the relations in the CSV files (a header line, then the rows) in
// DuckDB, in memory, with THREADS threads, and writes the result rows to OUT
// as CSV without a header line. Every column is read as VARCHAR, so values
// compare as exact text, as in reljoin. Prints "time_us N" on stdout: the
// time of the one statement that reads, joins and writes, without the start
// of the process, the loading of the module or the opening of the database.

const { DuckDBInstance } = require('@duckdb/node-api');
const { planOf, elapsedUs, fail } = require('./plan');

const quote = (text) => `'${text.replace(/'/g, "''")}'`;
const ident = (name) => `"${name.replace(/"/g, '""')}"`;

// queryOf(out, plan): one COPY statement; NATURAL JOIN where the relation
// shares names with the ones before it, CROSS JOIN where it shares none.
function queryOf(out, plan) {
  const scan = (rel) =>
    `read_csv(${quote(rel.file)}, header = true, all_varchar = true, delim = ',') AS ${ident(rel.name)}`;
  let from = scan(plan[0]);
  for (const rel of plan.slice(1)) {
    from += `${rel.shared.length > 0 ? ' NATURAL JOIN ' : ' CROSS JOIN '}${scan(rel)}`;
  }
  return `COPY (SELECT * FROM ${from}) TO ${quote(out)} (FORMAT csv, HEADER false, DELIMITER ',')`;
}

async function main() {
  const [threads, out, ...files] = process.argv.slice(2);
  if (!/^[1-9][0-9]*$/.test(threads || '') || !out || files.length === 0) {
    throw new Error('usage: duckdb.js THREADS OUT CSV...');
  }
  const sql = queryOf(out, planOf(files));
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  await connection.run(`SET threads = ${threads}`);
  const start = process.hrtime.bigint();
  await connection.run(sql);
  const us = elapsedUs(start);
  connection.closeSync();
  instance.closeSync();
  process.stdout.write(`time_us ${us}\n`);
}

main().catch((err) => fail('duckdb.js', err));
