// The flowsheet: the drawing of `blockmap draw` as SVG. Small cases show
// whole; large ones show their areas first, then an area, then a block
// with its neighbours. Block nodes are coloured by status and clickable.
import { get, el, statusClass } from './api.js';

export class Flowsheet {
  constructor(root, crumbs, onSelect) {
    this.root = root;
    this.crumbs = crumbs;
    this.onSelect = onSelect;
    this.view = {};
    this.fit = false;
  }

  toggleFit() {
    this.fit = !this.fit;
    this.applyFit();
    return this.fit;
  }

  async show(view) {
    this.view = view || {};
    const reply = await get('/api/flowsheet', this.view);
    this.root.replaceChildren();
    this.drawCrumbs(reply);
    if (!reply.svg && reply.view === 'areas') {
      // Too many areas for a drawing: one tile per area.
      this.root.append(el('p', { class: 'hint' }, `${reply.nodes.length} areas: pick one to draw it.`),
        el('div', { class: 'area-tiles' }, reply.nodes.map((n) =>
          el('button', { type: 'button', class: 'area-tile', 'data-area': n.area, onclick: () => this.show({ area: n.area }) },
            el('b', {}, n.area), el('span', {}, `${n.blocks} blocks`)))));
      return;
    }
    if (!reply.svg) {
      this.root.append(el('p', { class: 'hint' }, reply.message || 'Nothing to draw.'));
      return;
    }
    const doc = new DOMParser().parseFromString(reply.svg, 'image/svg+xml');
    const svg = doc.documentElement;
    if (svg.nodeName !== 'svg') {
      this.root.append(el('p', { class: 'hint' }, 'The drawing could not be read.'));
      return;
    }
    // Drawn no smaller than 60% of its natural size, so that its labels
    // stay readable (the panel scrolls); "Fit to panel" shrinks it whole.
    const natural = parseFloat(svg.getAttribute('width')) * 4 / 3 || 0;  // pt to px
    this.readableWidth = Math.max(this.root.clientWidth - 4, natural * 0.6);
    const node = document.importNode(svg, true);
    // A block's node carries its name as its id; an area's is found by its title.
    const byId = new Map(reply.nodes.map((n) => [n.id, n]));
    for (const n of reply.nodes) if (n.name !== undefined) byId.set(n.name, n);
    for (const g of node.querySelectorAll('g.node')) {
      const title = g.querySelector('title');
      const info = byId.get(g.id) || byId.get(title ? title.textContent : '');
      if (!info) continue;
      g.classList.add('clickable');
      g.setAttribute('tabindex', '0');
      if (info.name !== undefined) {
        g.dataset.block = info.name;
        g.classList.add(statusClass(info.status));
        const open = () => this.onSelect(info.name);
        g.addEventListener('click', open);
        g.addEventListener('keydown', (e) => { if (e.key === 'Enter') open(); });
      } else {
        g.dataset.area = info.area;
        const open = () => this.show({ area: info.area });
        g.addEventListener('click', open);
        g.addEventListener('keydown', (e) => { if (e.key === 'Enter') open(); });
      }
    }
    this.root.append(node);
    this.applyFit();
  }

  applyFit() {
    const svg = this.root.querySelector('svg');
    if (!svg) return;
    svg.style.width = this.fit ? '100%' : `${this.readableWidth}px`;
    svg.style.height = 'auto';
  }

  // Marks the selected block; on a large case, shows its neighbourhood.
  async select(name, large) {
    if (large && this.view.block !== name) {
      await this.show({ block: name });
    }
    for (const g of this.root.querySelectorAll('g.node.selected')) g.classList.remove('selected');
    for (const g of this.root.querySelectorAll('g.node')) {
      if (g.dataset.block === name) g.classList.add('selected');
    }
  }

  drawCrumbs(reply) {
    this.crumbs.replaceChildren();
    if (reply.view === 'whole') return;
    this.crumbs.append(el('a', { href: '#', onclick: (e) => { e.preventDefault(); this.show({}); } }, 'All areas'));
    if (this.view.area) this.crumbs.append(' › ', this.view.area);
    if (this.view.block) this.crumbs.append(' › around ', this.view.block);
  }
}
