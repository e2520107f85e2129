// The workbench page: wires the flowsheet, the blocks table, the block
// panel, the options dialog and Map together.
import { get, post, el, ApiError } from './api.js';
import { Flowsheet } from './flowsheet.js';
import { BlocksTable } from './blocks.js';
import { BlockPanel } from './block.js';

const state = { summary: null, selected: null };
const large = () => state.summary && state.summary.blocks > 150;

function notify(text, error) {
  const box = document.getElementById('notice');
  box.replaceChildren(text);
  box.className = error ? 'error' : '';
  box.hidden = false;
  clearTimeout(notify.timer);
  if (!error) notify.timer = setTimeout(() => { box.hidden = true; }, 4000);
}

function offerReload(message) {
  const box = document.getElementById('notice');
  box.replaceChildren(message, ' ', el('button', { type: 'button', id: 'reload-now', onclick: reloadAll }, 'Reload'));
  box.className = 'error';
  box.hidden = false;
}

const flowsheet = new Flowsheet(document.getElementById('flowsheet'), document.getElementById('crumbs'), select);
const table = new BlocksTable(select);
const panel = new BlockPanel(document.getElementById('block-panel'), changed, notify);

async function select(name) {
  performance.mark('block-open');
  state.selected = name;
  table.mark(name);
  try {
    await panel.open(name);
    performance.measure('open-block', 'block-open', 'block-rendered');
    await flowsheet.select(name, large());
  } catch (e) {
    notify(e.message, true);
  }
}

async function changed() {
  await refreshSummary();
  await table.load();
  table.mark(state.selected);
}

async function refreshSummary() {
  state.summary = await get('/api/summary');
  const s = state.summary;
  document.getElementById('where').textContent = `${s.workspace} · ${s.project}/${s.scenario}`;
  document.getElementById('counts').textContent =
    `${s.blocks} blocks · ` + Object.entries(s.statuses).map(([k, n]) => `${n} ${k}`).join(' · ') +
    (s.edits ? ` · ${s.edits} edited` : '');
}

async function reloadAll() {
  try {
    await post('/api/reload');
    document.getElementById('notice').hidden = true;
    await start();
  } catch (e) {
    notify(e.message, true);
  }
}

async function start() {
  await refreshSummary();
  await Promise.all([table.load(), flowsheet.show({})]);
  performance.mark('workbench-ready');
  if (state.selected) await select(state.selected);
}

// ---- Options ------------------------------------------------------------------

async function openOptions() {
  const o = await get('/api/options');
  const form = document.getElementById('options-form');
  form.basis.replaceChildren(...o.bases.map((b) => el('option', { value: b, selected: b === o.basis }, b)));
  form.size.checked = o.size;
  form.evaluate.checked = o.evaluate;
  form.review.checked = o.review;
  document.getElementById('options-dialog').showModal();
}

document.getElementById('options-dialog').addEventListener('close', async (e) => {
  if (e.target.returnValue !== 'save') return;
  const form = document.getElementById('options-form');
  try {
    await post('/api/options', { basis: form.basis.value, size: form.size.checked, evaluate: form.evaluate.checked, review: form.review.checked });
    notify('Options saved.');
    await start();
  } catch (err) {
    notify(err.message, true);
  }
});

// ---- Map ------------------------------------------------------------------------

// With sizing and its review on, the person first sees the components the
// Map would size and may untick some; null when the review is cancelled.
async function reviewSizing() {
  const o = await get('/api/options');
  if (!o.size || !o.review) return [];
  const r = await get('/api/review');
  const dialog = document.getElementById('review-dialog');
  const body = document.querySelector('#review-table tbody');
  body.replaceChildren(...r.components.map((c) =>
    el('tr', {},
      el('td', {}, el('input', { type: 'checkbox', checked: true, 'data-component': c.component, 'aria-label': `size ${c.component}` })),
      el('td', {}, el('span', { class: 'code' }, c.code), ' ', c.name),
      el('td', { class: c.size === null ? 'muted' : '' }, c.size === null ? 'new: sized after mapping' : c.size))));
  if (!r.components.length) body.append(el('tr', {}, el('td', { colspan: 3 }, 'No component to size.')));
  const boxes = () => [...body.querySelectorAll('input[type=checkbox]')];
  document.getElementById('review-all').onclick = () => boxes().forEach((b) => { b.checked = true; });
  document.getElementById('review-none').onclick = () => boxes().forEach((b) => { b.checked = false; });
  dialog.returnValue = '';
  dialog.showModal();
  await new Promise((done) => dialog.addEventListener('close', done, { once: true }));
  if (dialog.returnValue !== 'map') return null;
  return boxes().filter((b) => !b.checked).map((b) => b.dataset.component);
}

async function runMap() {
  let leftOut;
  try {
    leftOut = await reviewSizing();
  } catch (e) {
    notify(e.message, true);
    return;
  }
  if (leftOut === null) return;
  const dialog = document.getElementById('map-dialog');
  const progress = document.getElementById('map-progress');
  const report = document.getElementById('map-report');
  document.getElementById('map-title').textContent = 'Mapping…';
  report.replaceChildren();
  progress.textContent = 'starting';
  dialog.showModal();
  const poll = setInterval(async () => {
    try {
      const p = await get('/api/progress');
      if (p.running) progress.textContent = p.phase + (p.percent >= 0 ? ` (${p.percent}%)` : '');
    } catch { /* the next poll tries again */ }
  }, 250);
  try {
    const r = await post('/api/map', { generation: state.summary.generation, left_out: leftOut });
    clearInterval(poll);
    document.getElementById('notice').hidden = true;
    document.getElementById('map-title').textContent = 'Mapped';
    const t = r.totals;
    progress.textContent = `${r.blocks.length} blocks: ${t.created} created, ${t.refreshed} refreshed, ${t.kept} kept, ${t.deleted} deleted.` +
      (leftOut.length ? ` ${leftOut.length} left out of sizing.` : '');
    const rows = r.blocks.filter((b) => b.created.length || b.deleted.length || b.refreshed.length).map((b) =>
      el('tr', {}, el('td', {}, b.block), el('td', {}, b.model),
        el('td', {}, b.created.join(', ')), el('td', {}, b.deleted.join(', ')), el('td', {}, b.refreshed.join(', '))));
    report.replaceChildren(el('table', { id: 'report-table' },
      el('thead', {}, el('tr', {}, el('th', {}, 'Block'), el('th', {}, 'Model'), el('th', {}, 'Created'), el('th', {}, 'Deleted'), el('th', {}, 'Refreshed'))),
      el('tbody', {}, rows)));
    await start();
  } catch (e) {
    clearInterval(poll);
    dialog.close();
    if (e instanceof ApiError && e.code === 'stale') offerReload(e.message);
    else notify(e.message, true);
  }
}

document.getElementById('options-button').addEventListener('click', () => openOptions().catch((e) => notify(e.message, true)));
document.getElementById('map-button').addEventListener('click', runMap);
document.getElementById('map-close').addEventListener('click', () => document.getElementById('map-dialog').close());
document.getElementById('reload-button').addEventListener('click', reloadAll);
document.getElementById('zoom').addEventListener('click', (e) => {
  const fit = flowsheet.toggleFit();
  e.target.textContent = fit ? 'Actual size' : 'Fit to panel';
  e.target.setAttribute('aria-pressed', String(fit));
});

start().catch((e) => notify(e.message, true));
