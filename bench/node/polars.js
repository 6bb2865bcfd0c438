'use strict';
// bench/node/polars.js OUT CSV...
//
// Joins the relations in the CSV files (a header line, then the rows) with
// Polars, eagerly, with its default thread pool: each file read with every
// column as text (so values compare as exact text, as in reljoin), inner
// joins on the shared names in query order (a cross join where none are
// shared), and the result written to OUT as CSV without a header line.
// Prints "time_us N" on stdout: the time of the reads, the joins and the
// write, without the start of the process or the loading of the module.

const pl = require('nodejs-polars');
const { planOf, elapsedUs, fail } = require('./plan');

function main() {
  const [out, ...files] = process.argv.slice(2);
  if (!out || files.length === 0) throw new Error('usage: polars.js OUT CSV...');
  const plan = planOf(files);
  const start = process.hrtime.bigint();
  // inferSchemaLength 0: every column is a string column.
  const read = (rel) => pl.readCSV(rel.file, { hasHeader: true, sep: ',', inferSchemaLength: 0 });
  let result = read(plan[0]);
  for (const rel of plan.slice(1)) {
    const next = read(rel);
    result =
      rel.shared.length > 0
        ? result.join(next, { on: rel.shared, how: 'inner' })
        : result.join(next, { how: 'cross' });
  }
  result.writeCSV(out, { includeHeader: false, separator: ',' });
  const us = elapsedUs(start);
  process.stdout.write(`time_us ${us}\n`);
}

try {
  main();
} catch (err) {
  fail('polars.js', err);
}
