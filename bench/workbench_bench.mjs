// The workbench on a generated case, timed by the browser itself:
//   node bench/workbench_bench.mjs BLOCKMAP BENCH_GEN_CASE [BLOCKS ...]
// (Release builds; web/node_modules installed by scripts/test.sh.) For each
// size (default 10000): the server's start (reading the case and gathering
// the session's proposals), the page's first contentful paint and its first
// useful paint (summary, table page and flowsheet drawn: the mark
// "workbench-ready"), opening a block (click to panel drawn, the measure
// "open-block", best and median of 5), a search, and the server's peak
// memory (VmHWM).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serve } from '../web/test/browser.mjs';

const [cli, gen, ...sizes] = process.argv.slice(2);
if (!cli || !gen) {
  console.error('usage: node bench/workbench_bench.mjs BLOCKMAP BENCH_GEN_CASE [BLOCKS ...]');
  process.exit(2);
}

function peakKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/VmHWM:\s+(\d+)/)[1]);
}

const browser = await launch();
for (const blocks of (sizes.length ? sizes : ['10000']).map(Number)) {
  const dir = mkdtempSync(join(tmpdir(), 'blockmap-wb-bench-'));
  try {
    const ws = join(dir, 'ws');
    execFileSync(gen, [String(blocks), '1', join(dir, 'case.json')]);
    execFileSync(cli, ['init', ws, '--case', join(dir, 'case.json')], { stdio: 'ignore' });
    const started = Date.now();
    const server = await serve(cli, ws);
    const startMs = Date.now() - started;

    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(server.address);
    await page.waitForFunction(() => performance.getEntriesByName('workbench-ready').length > 0, null, { timeout: 600000 });
    const paint = await page.evaluate(() => ({
      fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
      ready: performance.getEntriesByName('workbench-ready')[0].startTime,
    }));

    const opens = [];
    const rows = await page.$$eval('#blocks tbody tr', (trs) => trs.map((tr) => tr.dataset.block));
    for (let i = 0; i < 5; ++i) {
      const name = rows[(i * 7 + 3) % rows.length];
      await page.evaluate(() => performance.clearMeasures('open-block'));
      await page.click(`#blocks tr[data-block="${name}"]`);
      await page.waitForFunction(() => performance.getEntriesByName('open-block').length > 0);
      opens.push(await page.evaluate(() => performance.getEntriesByName('open-block')[0].duration));
    }
    opens.sort((a, b) => a - b);

    const searchStart = Date.now();
    await page.fill('#search', 'zzz-no-such-block');
    await page.waitForSelector('#page-info:text("no block matches")');
    const searchMs = Date.now() - searchStart;

    const peak = peakKiB(server.child.pid);
    await page.close();
    await server.stop();
    console.log(`${blocks} blocks: server start ${startMs} ms; first contentful paint ` +
      `${paint.fcp?.toFixed(0)} ms; first useful paint ${paint.ready.toFixed(0)} ms; ` +
      `open a block best ${opens[0].toFixed(0)} ms, median ${opens[2].toFixed(0)} ms; ` +
      `search (with 200 ms typing pause) ${searchMs} ms; server peak ${(peak / 1024).toFixed(0)} MiB`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
await browser.close();
