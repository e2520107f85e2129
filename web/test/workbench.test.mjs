// The workbench page in a real browser: the gas plant's flowsheet, an
// equipment code changed through the picker, a block marked not to map,
// Map, and the result as `blockmap show --json` sees it. Screenshots go to
// $BLOCKMAP_SCREENSHOTS.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serve, blockmap } from './browser.mjs';

const cli = process.env.BLOCKMAP_CLI;
const examples = process.env.BLOCKMAP_EXAMPLES_DIR;
const shots = process.env.BLOCKMAP_SCREENSHOTS || join(tmpdir(), 'blockmap-screenshots');
let dir, ws, server, browser;

before(async () => {
  assert.ok(cli, 'BLOCKMAP_CLI names the blockmap command');
  mkdirSync(shots, { recursive: true });
  dir = mkdtempSync(join(tmpdir(), 'blockmap-browser-'));
  ws = join(dir, 'ws');
  blockmap(cli, ['init', ws, '--case', join(examples, 'gas_plant.json')]);
  server = await serve(cli, ws);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the address without its token is refused', async () => {
  const page = await browser.newPage();
  const response = await page.goto(`http://127.0.0.1:${server.port}/`);
  assert.equal(response.status(), 401);
  assert.match(await page.textContent('body'), /bad_token/);
  await page.close();
});

test('an edit made in the page is what Map commits', async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The refused code below is logged by the browser as a failed load; any
  // other error is a fault of the page.
  page.on('console', (m) => {
    if (m.type() === 'error' && !/status of 422/.test(m.text())) errors.push(m.text());
  });
  await page.goto(server.address);
  // The token went into a cookie and out of the address bar.
  assert.equal(new URL(page.url()).search, '');

  // Every block of the gas plant is a node of the flowsheet (the hierarchy
  // block REFRIG is a frame), coloured by its status.
  await page.waitForSelector('#flowsheet svg g.node[data-block]');
  const nodes = await page.$$eval('#flowsheet g.node[data-block]', (gs) => gs.map((g) => g.dataset.block));
  assert.equal(nodes.length, 17);
  assert.ok(nodes.includes('T-100') && nodes.includes('KT-100'));
  assert.match(await page.getAttribute('g.node[data-block="V-100"]', 'class'), /st-proposed/);
  assert.match(await page.getAttribute('g.node[data-block="FV-100"]', 'class'), /st-pipework/);
  await page.screenshot({ path: join(shots, 'workbench.png') });

  // E-100's air cooler becomes a shell-and-tube exchanger, picked from the list.
  await page.click('g.node[data-block="E-100"]');
  await page.waitForSelector('#block-panel h2:text-is("E-100")');
  const code = page.locator('#proposal-form input.code').first();
  assert.equal(await code.inputValue(), 'DHE AIR COOLER');
  await code.fill('');
  await code.type('tema');
  await page.waitForSelector('ul.picker li[data-code="DHE TEMA EXCH"]');
  await page.screenshot({ path: join(shots, 'picker.png') });
  await page.click('ul.picker li[data-code="DHE TEMA EXCH"]');
  assert.equal(await code.inputValue(), 'DHE TEMA EXCH');
  await page.click('#save-proposal');
  await page.waitForSelector('#block-panel .chip:text("(edited)")');
  await page.waitForSelector('#blocks tr[data-block="E-100"].edited');

  // P-200 is marked not to map, from the table.
  await page.click('#blocks tr[data-block="P-200"]');
  await page.waitForSelector('#block-panel h2:text-is("P-200")');
  await page.check('#do-not-map');
  await page.click('#save-proposal');
  await page.waitForSelector('#block-panel .chip:text("not to map")');

  // T-100 becomes a reboiled stripper: choosing the configuration brings
  // its equipment into the lines.
  await page.click('g.node[data-block="T-100"]');
  await page.waitForSelector('#block-panel h2:text-is("T-100")');
  assert.equal(await page.locator('#proposal-form tr.entry').count(), 5);
  await page.selectOption('#configuration', 'REBOILED STRIPPER');
  assert.deepEqual(await page.$$eval('#proposal-form input.code', (xs) => xs.map((x) => x.value)),
    ['DTW TRAYED', 'DRB KETTLE']);
  await page.click('#save-proposal');
  await page.waitForSelector('#block-panel .chip:text("(edited)")');

  // A code nobody knows is refused with a message: the typed text stays
  // in the form to be mended, and the block keeps its proposal.
  await page.click('#blocks tr[data-block="V-101"]');
  await page.waitForSelector('#block-panel h2:text-is("V-101")');
  await page.locator('#proposal-form input.code').first().fill('NONSENSE');
  await page.click('#save-proposal');
  await page.waitForSelector('#notice.error:text("unknown equipment code \'NONSENSE\'")');
  assert.equal(await page.locator('#proposal-form input.code').first().inputValue(), 'NONSENSE');
  assert.equal(await page.textContent('#blocks tr[data-block="V-101"] td:last-child'), 'DVT CYLINDER');

  await page.click('#map-button');
  await page.waitForSelector('#map-title:text-is("Mapped")', { timeout: 60000 });
  await page.waitForSelector('#report-table tr');
  await page.screenshot({ path: join(shots, 'mapped.png') });
  await page.click('#map-close');
  await page.waitForSelector('g.node[data-block="V-100"].st-mapped');

  const shown = JSON.parse(blockmap(cli, ['show', ws, '--json']));
  const models = Object.fromEntries(shown.blocks.map((b) => [b.name, b.components.map((c) => c.model)]));
  assert.deepEqual(models['E-100'], ['DHE TEMA EXCH']);
  assert.deepEqual(models['P-200'], []);
  assert.deepEqual(models['V-101'], ['DVT CYLINDER']);
  assert.deepEqual(models['T-100'], ['DTW TRAYED', 'DRB KETTLE']);
  assert.equal(shown.blocks.find((b) => b.name === 'T-100').configuration, 'REBOILED STRIPPER');
  assert.equal(models['T-200'].length, 5);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the sizing review leaves an unticked component out of sizing', async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(server.address);
  await page.waitForSelector('#flowsheet svg g.node[data-block]');

  await page.click('#options-button');
  await page.check('#options-form input[name=size]');
  await page.check('#options-form input[name=evaluate]');
  await page.check('#options-form input[name=review]');
  await page.click('#options-form button[value=save]');
  await page.waitForSelector('#notice:text("Options saved.")');

  // Map first shows the components with their sizes; K-100 is unticked.
  await page.click('#map-button');
  const k100 = '#review-table input[data-component="DGC CENTRIF   K-100"]';
  await page.waitForSelector(k100);
  assert.match(await page.textContent('#review-table tbody'), /fluid power 3150 kW/);
  await page.uncheck(k100);
  await page.screenshot({ path: join(shots, 'review.png') });
  await page.click('#review-form button[value=map]');
  await page.waitForSelector('#map-title:text-is("Mapped")', { timeout: 60000 });
  assert.match(await page.textContent('#map-progress'), /1 left out of sizing/);
  await page.click('#map-close');

  const shown = JSON.parse(blockmap(cli, ['show', ws, '--json']));
  const sizes = Object.fromEntries(shown.blocks.flatMap((b) => b.components.map((c) => [c.name, c.size])));
  assert.equal(sizes['DGC CENTRIF   K-100'].status, 'left out');
  assert.equal(sizes['DGC CENTRIF   K-200'].status, 'sized');
  assert.deepEqual(errors, []);
  await context.close();
});
