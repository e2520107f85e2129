// The blocks table: every block, filtered by status, model and area,
// searched by name, one page at a time (the server filters and pages, so
// a case of any size stays quick).
import { get, el, statusClass } from './api.js';

const kPage = 50;

export class BlocksTable {
  constructor(onSelect) {
    this.onSelect = onSelect;
    this.offset = 0;
    this.body = document.querySelector('#blocks tbody');
    this.search = document.getElementById('search');
    this.filters = {
      status: document.getElementById('filter-status'),
      model: document.getElementById('filter-model'),
      area: document.getElementById('filter-area'),
    };
    let timer = null;
    this.search.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => { this.offset = 0; this.load(); }, 200);
    });
    for (const select of Object.values(this.filters)) {
      select.addEventListener('change', () => { this.offset = 0; this.load(); });
    }
    document.getElementById('prev-page').addEventListener('click', () => {
      this.offset = Math.max(0, this.offset - kPage);
      this.load();
    });
    document.getElementById('next-page').addEventListener('click', () => {
      if (this.offset + kPage < this.total) { this.offset += kPage; this.load(); }
    });
  }

  async load() {
    const reply = await get('/api/blocks', {
      status: this.filters.status.value,
      model: this.filters.model.value,
      area: this.filters.area.value,
      q: this.search.value.trim(),
      offset: this.offset,
      limit: kPage,
    });
    this.total = reply.total;
    this.fillFilter(this.filters.status, reply.statuses);
    this.fillFilter(this.filters.model, reply.models);
    this.fillFilter(this.filters.area, reply.areas);
    const rows = reply.rows.map((r) => {
      const tr = el('tr', { 'data-block': r.name, class: r.edited ? 'edited' : null, tabindex: '0' },
        el('td', {}, r.name),
        el('td', {}, r.display_name),
        el('td', {}, r.model),
        el('td', {}, r.area),
        el('td', {}, el('span', { class: `chip ${statusClass(r.status)}` }, r.status)),
        el('td', {}, r.proposed.join(', ') + (r.edited ? ' (edited)' : '')));
      tr.addEventListener('click', () => this.onSelect(r.name));
      tr.addEventListener('keydown', (e) => { if (e.key === 'Enter') this.onSelect(r.name); });
      return tr;
    });
    this.body.replaceChildren(...rows);
    const last = Math.min(reply.offset + rows.length, reply.total);
    document.getElementById('page-info').textContent =
      reply.total === 0 ? 'no block matches' : `${reply.offset + 1}–${last} of ${reply.total}`;
  }

  // Keeps the chosen value; lists every value with its count.
  fillFilter(select, counts) {
    const chosen = select.value;
    const first = select.options[0];
    const options = Object.entries(counts).map(([value, n]) =>
      el('option', { value, selected: value === chosen }, `${value} (${n})`));
    select.replaceChildren(first, ...options);
    select.value = chosen;
  }

  mark(name) {
    for (const tr of this.body.querySelectorAll('tr')) {
      tr.classList.toggle('selected', tr.dataset.block === name);
    }
  }
}
