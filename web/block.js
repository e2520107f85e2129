// One block: its data with units, why it gets its equipment (the steps of
// explain), the proposal as editable lines with a code picker, the
// configuration choice, "do not map", and its current mapping.
import { get, post, el, statusClass } from './api.js';

// A text input for an equipment code with a list of the catalogue's codes
// that match what is typed, each with its description.
function codePicker(value, onPick) {
  const input = el('input', { class: 'code', value, 'aria-label': 'Equipment code', autocomplete: 'off', maxlength: '14' });
  const list = el('ul', { class: 'picker', role: 'listbox', hidden: true });
  const wrap = el('span', { class: 'picker-wrap' }, input, list);
  let timer = null;
  const search = async () => {
    const reply = await get('/api/codes', { q: input.value.trim() });
    list.replaceChildren(...reply.codes.slice(0, 30).map((c) => {
      const li = el('li', { role: 'option', 'data-code': c.code }, el('b', {}, c.code),
        c.description ? el('span', {}, ' ', c.description) : null);
      li.addEventListener('mousedown', (e) => {
        e.preventDefault();
        input.value = c.code;
        list.hidden = true;
        onPick(c.code, c.description);
      });
      return li;
    }));
    list.hidden = reply.codes.length === 0;
  };
  input.addEventListener('focus', search);
  input.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(search, 120); });
  input.addEventListener('blur', () => { list.hidden = true; });
  return { wrap, input };
}

export class BlockPanel {
  constructor(root, onChanged, notify) {
    this.root = root;
    this.onChanged = onChanged;
    this.notify = notify;
    this.block = null;
  }

  async open(name) {
    const block = await get('/api/block', { name });
    this.block = block;
    this.render();
  }

  render() {
    const b = this.block;
    const head = el('div', { class: 'block-head' },
      el('h2', {}, b.name),
      b.display_name !== b.name ? el('span', { class: 'display' }, b.display_name) : null,
      el('span', { class: `chip ${statusClass(b.status)}` }, b.status + (b.edited ? ' (edited)' : '')),
      el('div', { class: 'facts' }, `model ${b.model} · area ${b.area}`));
    const parts = [head];
    if (b.hierarchy) {
      parts.push(el('p', {}, 'A hierarchy block: its members are mapped (', b.members.join(', '), ').'));
    } else if (!b.mappable) {
      parts.push(el('p', {}, 'A mapping session does not map this block (unsupported simulator model).'));
    } else {
      parts.push(this.editor());
    }
    parts.push(this.mappingSection(), this.whySection(), this.dataSection());
    this.root.replaceChildren(...parts);
    performance.mark('block-rendered');
  }

  editor() {
    const b = this.block;
    const p = b.proposal;
    const form = el('form', { id: 'proposal-form' });
    const lines = el('tbody', {});
    const addLine = (entry) => {
      const about = el('div', { class: 'about' }, entry.description || '');
      const picker = codePicker(entry.code, (code, description) => { about.textContent = description || ''; });
      const tr = el('tr', { class: 'entry' },
        el('td', {}, picker.wrap, about),
        el('td', {}, el('input', { class: 'name', value: entry.name, 'aria-label': 'Component name' })),
        el('td', {}, el('input', { class: 'display', value: entry.display, 'aria-label': 'Display name' })),
        el('td', {}, el('button', { type: 'button', class: 'remove', title: 'Remove this line', onclick: () => tr.remove() }, '×')));
      lines.append(tr);
    };
    for (const entry of p.entries) addLine(entry);
    const doNotMap = el('input', { type: 'checkbox', id: 'do-not-map', checked: p.do_not_map });
    const parts = [el('h3', {}, 'Proposal')];
    let configuration = null;
    if (p.config_model) {
      configuration = el('select', { id: 'configuration', 'aria-label': 'Configuration' },
        b.configurations.map((c) => el('option', { value: c, selected: c === p.configuration }, c)));
      // Another configuration brings its own equipment into the lines.
      configuration.addEventListener('change', () => {
        const chosen = configuration.value;
        const other = b.alternatives.find((a) => a.kind === 'configuration' && a.name === chosen);
        const own = b.session_proposal && b.session_proposal.configuration === chosen ? b.session_proposal.entries : null;
        const lines_ = other ? other.lines : own;
        if (!lines_) return;
        lines.replaceChildren();
        for (const entry of lines_) addLine(entry);
      });
      parts.push(el('label', { class: 'row' }, 'Configuration ', configuration));
    }
    parts.push(
      el('table', { class: 'entries' },
        el('thead', {}, el('tr', {}, el('th', {}, 'Equipment'), el('th', {}, 'Component name'), el('th', {}, 'Display name'), el('th', {}))),
        lines),
      el('div', { class: 'row' },
        el('button', { type: 'button', id: 'add-line', onclick: () => addLine({ code: '', name: b.name, display: b.display_name }) }, 'Add a line'),
        el('label', {}, doNotMap, ' Do not map this block')),
    );
    const codes = b.alternatives.filter((a) => a.kind !== 'configuration');
    if (codes.length) {
      parts.push(el('div', { class: 'alternatives' }, el('span', {}, 'Alternatives (click to add a line):'),
        el('ul', {}, codes.map((a) => {
          const suffix = a.role ? `-${a.role}` : '';
          const add = () => addLine({ code: a.name, name: b.name + suffix, display: b.display_name + suffix, description: a.description });
          return el('li', {}, el('button', { type: 'button', class: 'alt', title: a.description, onclick: add }, a.name + (a.role ? ` (${a.role})` : '')),
            ' ', el('span', { class: 'about' }, a.description ? `${a.description} — ` : '', a.why));
        }))));
    }
    const actions = el('div', { class: 'row' },
      el('button', { type: 'submit', class: 'primary', id: 'save-proposal' }, 'Keep these lines'),
      b.edited ? el('button', { type: 'button', id: 'revert', onclick: () => this.save({ revert: true }) }, 'Back to the proposal') : null);
    parts.push(actions);
    form.append(...parts);
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const entries = [...lines.querySelectorAll('tr.entry')].map((tr) => ({
        code: tr.querySelector('input.code').value.trim(),
        name: tr.querySelector('input.name').value.trim(),
        display: tr.querySelector('input.display').value.trim(),
      })).filter((e) => e.code || e.name || e.display);
      const body = { do_not_map: doNotMap.checked, entries };
      if (configuration) body.configuration = configuration.value;
      this.save(body);
    });
    return form;
  }

  async save(body) {
    try {
      this.block = await post('/api/block', body, { name: this.block.name });
      this.render();
      this.notify(`Kept for ${this.block.name}; Map commits it.`);
      this.onChanged(this.block.name);
    } catch (e) {
      this.notify(e.message, true);
    }
  }

  mappingSection() {
    const m = this.block.mapping;
    const section = el('section', { class: 'mapping' }, el('h3', {}, 'Mapped now'));
    if (!m.components.length) {
      section.append(el('p', {}, 'Nothing is mapped for this block yet.'));
      return section;
    }
    if (m.configuration) section.append(el('p', {}, 'Configuration: ', m.configuration));
    section.append(el('ul', {}, m.components.map((c) => el('li', {}, el('b', {}, c.model), ' ', c.name, c.display ? ` — ${c.display}` : ''))));
    return section;
  }

  whySection() {
    const b = this.block;
    const section = el('section', { class: 'why' }, el('h3', {}, 'Why'));
    if (b.reason) section.append(el('p', { class: 'reason' }, b.reason));
    if (b.values_read && b.values_read.length) {
      section.append(el('table', { class: 'read' },
        el('thead', {}, el('tr', {}, el('th', {}, 'The rules read'), el('th', {}, 'Value'), el('th', {}, 'Compared as'))),
        el('tbody', {}, b.values_read.map((v) => el('tr', {},
          el('td', {}, v.object === b.name ? v.slot : `${v.object}: ${v.slot}`),
          el('td', {}, `${v.stored}${v.units ? ' ' + v.units : ''}`),
          el('td', {}, v.converted ? `${v.converted} ${v.compared_units}` : ''))))));
    }
    const button = el('button', { type: 'button', id: 'explain' }, 'Explain step by step');
    button.addEventListener('click', async () => {
      button.disabled = true;
      try {
        const e = await get('/api/explain', { name: this.block.name });
        const steps = e.steps.map((s) => el('li', {},
          el('b', {}, `${s.step}: ${s.rule}`),
          s.test ? el('div', {}, 'test: ', s.test) : null,
          s.values.map((v) => el('div', { class: 'read' }, `read ${v.slot} = ${v.stored}${v.units ? ' ' + v.units : ''}${v.converted ? ` = ${v.converted} ${v.compared_units}` : ''}`)),
          el('div', {}, 'branch: ', s.branch),
          s.result ? el('div', {}, 'result: ', s.result.split('\n').join(', ')) : null));
        section.replaceChildren(el('h3', {}, `Why (basis ${e.basis})`), el('ol', { class: 'steps' }, steps),
          e.nothing_because ? el('p', {}, 'Nothing proposed: ', e.nothing_because) : null);
      } catch (err) {
        button.disabled = false;
        this.notify(err.message, true);
      }
    });
    section.append(button);
    return section;
  }

  dataSection() {
    const rows = this.block.data.map((d) => el('tr', {}, el('td', {}, d.slot), el('td', {}, d.value), el('td', {}, d.units)));
    return el('section', { class: 'data' }, el('h3', {}, 'Data'),
      el('table', {}, el('thead', {}, el('tr', {}, el('th', {}, 'Slot'), el('th', {}, 'Value'), el('th', {}, 'Units'))), el('tbody', {}, rows)));
  }
}
